// The saved column layouts of plain database grids: the order, width and
// visibility of their columns, kept in a 484-byte record of the option record,
// with a default layout captured from the grid's design. The rules work on
// any grid through TGridColumns; the user-interface layer adapts its grids.
//
// The record, little-endian, its layout fixed by the option file:
//   0    1  current layout valid (1)
//   1    2  number of the grid's columns when the layout was stored
//   3   80  current widths: 40 unsigned 16-bit values, one per position
//   83  40  current visibility, one byte per position (1 visible)
//   123 40  current order: the column identifier at each position
//   163  1  default layout valid (1)
//   164 80  default widths
//   244 40  default visibility
//   284 200 not used here, kept as it is
// At most 40 positions are described: the columns past the 40th of a wider
// grid are left as they are, and a stored count or identifier that does not
// match the grid is never used to reach past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vesora::UtilSistema {

inline constexpr std::size_t kGridLayoutSize = 484;
inline constexpr int kGridLayoutColumns = 40;

// Typed access to the bytes of one grid layout record.
class TGridLayoutRecord {
public:
    explicit TGridLayoutRecord(std::span<std::uint8_t, kGridLayoutSize> bytes) : bytes_(bytes) {}

    bool CurrentValid() const { return bytes_[0] == 1; }
    void SetCurrentValid(bool valid) { bytes_[0] = valid ? 1 : 0; }
    std::uint16_t ColumnCount() const { return Get16(1); }
    void SetColumnCount(std::uint16_t count) { Put16(1, count); }
    // i: a position 0..39.
    std::uint16_t Width(int i) const { return Get16(3 + 2 * i); }
    void SetWidth(int i, std::uint16_t width) { Put16(3 + 2 * i, width); }
    std::uint8_t Visible(int i) const { return bytes_[83 + i]; }
    void SetVisible(int i, bool visible) { bytes_[83 + i] = visible ? 1 : 0; }
    std::uint8_t Order(int i) const { return bytes_[123 + i]; }
    void SetOrder(int i, std::uint8_t identifier) { bytes_[123 + i] = identifier; }

    bool DefaultValid() const { return bytes_[163] == 1; }
    void SetDefaultValid(bool valid) { bytes_[163] = valid ? 1 : 0; }
    std::uint16_t DefaultWidth(int i) const { return Get16(164 + 2 * i); }
    void SetDefaultWidth(int i, std::uint16_t width) { Put16(164 + 2 * i, width); }
    std::uint8_t DefaultVisible(int i) const { return bytes_[244 + i]; }
    void SetDefaultVisible(int i, bool visible) { bytes_[244 + i] = visible ? 1 : 0; }

private:
    std::uint16_t Get16(std::size_t at) const { return std::uint16_t(bytes_[at] | bytes_[at + 1] << 8); }
    void Put16(std::size_t at, std::uint16_t v) {
        bytes_[at] = std::uint8_t(v);
        bytes_[at + 1] = std::uint8_t(v >> 8);
    }

    std::span<std::uint8_t, kGridLayoutSize> bytes_;
};

// What the layouts need of a grid. Columns are addressed by their display
// position, from 0.
class TGridColumns {
public:
    virtual ~TGridColumns() = default;
    virtual int ColumnCount() const = 0;
    // The column's width as it is when shown (a hidden column's too); -1 when
    // the column has no width of its own.
    virtual int Width(int position) const = 0;
    virtual void SetWidth(int position, int width) = 0;
    virtual bool Visible(int position) const = 0;
    virtual void SetVisible(int position, bool visible) = 0;
    // The low byte of the column's identifier in its collection.
    virtual std::uint8_t Identifier(int position) const = 0;
    virtual void MoveColumn(int from, int to) = 0;
    // The grid's own column-moved handler, which keeps the order as designed.
    virtual bool HasColumnMovedHandler() const = 0;
};

// Stores the grid's columns as the current layout and marks it valid.
void SaveGridLayout(const TGridColumns& grid, TGridLayoutRecord record);
// Applies the current layout when it is valid and was stored for as many
// columns as the grid has.
void RestoreGridLayout(TGridLayoutRecord record, TGridColumns& grid);
// Captures the grid's columns as the default layout unless a valid default
// was stored for as many columns as the grid has.
void CaptureDefaultGridLayout(const TGridColumns& grid, TGridLayoutRecord record);
// Puts the columns back in the order of their identifiers with the default
// visibility and widths; false (nothing changed) without a valid default.
bool ApplyDefaultGridLayout(TGridLayoutRecord record, TGridColumns& grid);

}  // namespace vesora::UtilSistema
