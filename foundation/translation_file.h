// The translation table as the program ships it: an engine table beside the
// program file ("<program>_fra.dat"), read-only, reached through the engine's
// default session. Opening the dataset reads the table's rows in their stored
// order into memory; from then on it answers like the in-memory text table
// (its one filter form "sForm = '...'" included) and the file is no longer
// held. Closing drops the rows; opening again reads the file again.
//
// The component layer must be started (vdbtb::StartComponentLayer) before
// the table is opened: the default session is opened when it is not yet.
#pragma once

#include <string>

#include "foundation/text_table.h"

namespace vesora {

class TTranslationFileTable final : public TTextTable {
public:
    // path: the table's data file (its index and BLOB files lie beside it).
    explicit TTranslationFileTable(std::string path, TComponent* AOwner = nullptr);
    ~TTranslationFileTable() override;

    const std::string& TableFile() const { return path_; }

protected:
    // Raises the engine's error when the table cannot be opened or read (a
    // missing file, a damaged one) and EDatabaseError when the component
    // layer is not started or a column is missing or not a text.
    void InternalOpen() override;
    void InternalClose() override;

private:
    std::string path_;
};

}  // namespace vesora
