// The page store's list of pages.
#include "platform/report/page_store.h"

#include <stdexcept>

namespace vesora::report {

const TReportPage& TQRPrinter::Page(int pageNumber) const {
    if (pageNumber < 1 || pageNumber > PageCount()) throw std::out_of_range("page number out of range");
    return pages_[static_cast<std::size_t>(pageNumber - 1)];
}

// The search resumes behind the inserted text, so replacing "a" with "aa" ends instead of finding
// its own output again. An empty search text would match everywhere and returns at once. Lines are
// searched singly, so a text broken across two is not found.
void TQRPrinter::ReplaceInTexts(const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (TReportPage& page : pages_)
        for (TPageItem& item : page.Items) {
            if (item.Kind != TItemKind::Text) continue;
            for (std::string& line : item.Lines)
                for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
                    line.replace(at, from.size(), to);
        }
}

// The page is stored before the watcher is called, so the watcher can already fetch it with Page.
void TQRPrinter::AddPage(TReportPage page) {
    pages_.push_back(std::move(page));
    if (OnPageAvailable) OnPageAvailable(PageCount());
}

void TQRPrinter::Clear() {
    pages_.clear();
    status_ = TPageStoreStatus::mpReady;
    cancelled_ = false;
}

// Does not call OnPageAvailable.
void TQRPrinter::Assign(std::string title, std::vector<TReportPage> pages) {
    title_ = std::move(title);
    pages_ = std::move(pages);
    status_ = TPageStoreStatus::mpFinished;
    cancelled_ = false;
}

}  // namespace vesora::report
