// The papers the contact reports and the label and envelope panels offer:
// the report pages' own list.
#pragma once

#include "platform/report/paper_sizes.h"

namespace vesora::contacts {

using report::kPaperA4;
using report::kPaperA5;
using report::kPaperCount;
using report::kPaperEnv9;
using report::PaperByIndex;
using report::PaperNames;
using report::TPaperSize;

}  // namespace vesora::contacts
