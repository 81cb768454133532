// The common routines' rules: page marks, user fields, stretching, planner
// values, stored pictures and message files.
#include "shell/common_routine_rules.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "foundation/date_texts.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Computes page marks, field layouts, control sizes and planner values from plain arguments, and
// reads and writes picture and message files. No function keeps state between calls. The layout of
// user fields takes two steps: CaptureUserFieldLayout records the design positions once, and
// ArrangeUserFields then places the controls from that record at each new size. StoredImageBytes
// passes pictures that are not JPEG through EncodeJpeg, whose library errors come back by a long
// jump. Failures are reported as an empty optional or false. Page names are compared here one byte
// at a time without regard to case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Manager must stay the first member: libjpeg hands back a pointer to it, and JpegErrorExit casts
// that pointer to the whole structure to reach Jump.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// libjpeg does not expect this handler to return, and its default one ends the process. The jump
// goes back to the setjmp in EncodeJpeg instead.
void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

}  // namespace

// Walks a list of names separated by semicolons and stops at the first field with content. Empty
// names, unknown fields and nulls are skipped, and a numeric 0 counts as empty. With "A;;B", where
// A is 0 and B is a text that is not null, the answer is true. The spreadsheet page ignores the
// list and depends on hasSheet alone.
bool PageFilled(std::string_view page, std::string_view fields, const TMarkFieldReader& read, bool hasSheet) {
    if (EqualsNoCase(page, "tsHojaCalc")) return hasSheet;
    while (!fields.empty()) {
        const auto end = fields.find(';');
        const std::string name(fields.substr(0, end));
        fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
        if (name.empty()) continue;
        const auto field = read(name);
        if (!field || field->Null) continue;
        if (!field->Numeric || field->Number != 0) return true;
    }
    return false;
}

std::string FilledPageToShow(std::string_view activePage,
                             const std::function<bool(std::string_view page)>& marked) {
    static constexpr std::string_view kContentPages[] = {"tsNotas", "tsDocRtf", "tsDocumento", "tsImagen",
                                                         "tsHistorial"};
    // Holds the same pages as kContentPages, but here the order matters: the first marked page
    // wins.
    static constexpr std::string_view kPreferred[] = {"tsNotas", "tsHistorial", "tsDocRtf", "tsDocumento",
                                                      "tsImagen"};
    const auto* active = std::find_if(std::begin(kContentPages), std::end(kContentPages),
                                      [&](std::string_view page) { return EqualsNoCase(page, activePage); });
    // An empty answer means stay: the active page is not a content page, or it already has
    // content.
    if (active == std::end(kContentPages) || marked(*active)) return {};
    for (auto page : kPreferred)
        if (marked(page)) return std::string(page);
    return {};
}

std::vector<std::string> InfoPageCaptions(std::span<const std::string> pageCaptions,
                                          std::span<const std::string> menuCaptions) {
    std::vector<std::string> captions(pageCaptions.begin(), pageCaptions.end());
    // Pages beyond the end of the menu list keep their own captions, and surplus menu captions are
    // ignored.
    for (std::size_t i = 0; i < captions.size() && i < menuCaptions.size(); ++i) {
        std::string caption;
        const auto& item = menuCaptions[i];
        for (std::size_t c = 0; c < item.size(); ++c) {
            // A doubled ampersand stands for a literal one, while a single one only marks the
            // shortcut letter and is dropped. "&Notas" becomes "Notas" and "A && B" becomes "A &
            // B".
            if (item[c] == '&' && c + 1 < item.size() && item[c + 1] == '&') {
                caption += '&';
                ++c;
            } else if (item[c] != '&') {
                caption += item[c];
            }
        }
        captions[i] = caption;
    }
    return captions;
}

// Only the last character counts: a name ending in 3 gives 3, one ending in 0 gives 10, and one
// ending in no digit gives -1. Callers may therefore index ten-element arrays with the result
// minus 1.
int UserFieldNumber(std::string_view name) {
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.back()))) return -1;
    const int digit = name.back() - '0';
    return digit == 0 ? 10 : digit;
}

// Expects the controls at their design positions. Fields 1 and 2 give the left edges of the two
// columns, memo 1 gives the size for all memos, and memo 10 marks the bottom right corner of the
// block.
TUserFieldLayout CaptureUserFieldLayout(std::span<const TUserFieldControl> controls) {
    TUserFieldLayout layout;
    for (const auto& control : controls) {
        const int n = UserFieldNumber(control.Name);
        if (n < 1) continue;
        const QRect& r = control.Bounds;
        if (control.IsLabel) {
            if (n == 1) layout.LeftColumnX = r.left();
            if (n == 2) layout.RightColumnX = r.left();
            layout.LabelTop[n - 1] = r.top();
        } else {
            layout.MemoTop[n - 1] = r.top();
            if (n == 1) {
                layout.MemoWidth = r.width();
                layout.MemoHeight = r.height();
            }
            if (n == 10) {
                layout.NeededHeight = r.top() + r.height() + 2;
                layout.NeededWidth = r.left() + r.width();
            }
        }
    }
    // Added after the loop because the controls may come in any order. It repeats the left margin
    // on the right side.
    layout.NeededWidth += layout.LeftColumnX;
    layout.Valid = true;
    return layout;
}

void ArrangeUserFields(std::span<TUserFieldControl> controls, const TUserFieldLayout& layout, QSize client) {
    if (!layout.Valid) return;
    // Spare height is shared by five rows and spare width by two columns. With 53 pixels of spare
    // height each row gains 10 and 3 stay unused. A client area smaller than the design gives 0,
    // so the fields never shrink below their captured size.
    const int step = std::max(0, client.height() - layout.NeededHeight) / 5;
    const int half = std::max(0, client.width() - layout.NeededWidth) / 2;
    for (auto& control : controls) {
        const int n = UserFieldNumber(control.Name);
        if (n < 1) continue;
        // Fields 1 and 2 form row 0, and 9 and 10 form row 4. Each row moves down by the growth of
        // the rows above it. The sums start from the captured layout and not from the current
        // bounds, so repeated calls do not add up.
        const int offset = ((n + 1) / 2 - 1) * step;
        const bool right = n % 2 == 0;
        QRect& r = control.Bounds;
        if (control.IsLabel) {
            r.moveTop(layout.LabelTop[n - 1] + offset);
            if (right) r.moveLeft(layout.RightColumnX + half);
        } else {
            r.moveTop(layout.MemoTop[n - 1] + offset);
            r.setHeight(layout.MemoHeight + step);
            if (right) r.moveLeft(layout.RightColumnX + half);
            r.setWidth(layout.MemoWidth + half);
        }
    }
}

std::optional<int> StretchToParentWidth(int containerWidth, const TStretchControl& control) {
    // Leaves 10 pixels free at the right. With a container of 300 and Left 20 the width is 270,
    // and a Tag of 200 on a control that is not a memo lowers it to 200.
    int width = containerWidth - control.Left - 10;
    if (!control.IsMemo && control.Tag > 0 && control.Tag < width) width = control.Tag;
    if (control.MaxWidth > 0 && width > control.MaxWidth) width = control.MaxWidth;
    // Applied last, so the minimum wins over both the maximum and the Tag, and it can rescue a
    // width that came out negative.
    if (control.MinWidth > 0 && width < control.MinWidth) width = control.MinWidth;
    if (width > 0) return width;
    return std::nullopt;
}

std::optional<int> StretchToParentHeight(int parentClientHeight, const TStretchControl& control) {
    const int height = parentClientHeight - control.Top;
    if (height <= 0) return std::nullopt;
    // A memo takes all the height left. Another control does so only when that is more than its
    // Tag: with 150 left, a Tag of 100 gives 150, but a Tag of 150 gives no change.
    if (control.IsMemo || control.Tag < height) return height;
    return std::nullopt;
}

std::optional<UtilSistema::TColorValue> PlannerItemColour(bool colourByPriority, int priority) {
    if (!colourByPriority) return kPlannerItemColour;
    switch (priority) {
    case 0: return 0xDDDDFF;
    case 1: return 0xFFFFD5;
    case 2: return 0xD0FFD0;
    default: return std::nullopt;
    }
}

TPlannerStyle PlannerStyle(bool dayPlanner, bool twelveHourClock) {
    TPlannerStyle style;
    if (dayPlanner) {
        style.AmPm = twelveHourClock;
        style.SideBarWidth = twelveHourClock ? 55 : 50;
    }
    return style;
}

std::vector<std::string> PlannerMonthHeaders(int firstMonth, int year, int count) {
    // The first entry is left empty, so the months start at index 1. First month 11, year 2023 and
    // count 3 give November 2023, December 2023 and January 2024 after it.
    std::vector<std::string> headers{std::string()};
    int month = std::clamp(firstMonth, 1, 12);
    for (int i = 0; i < count; ++i) {
        headers.push_back(Utf8Left(UtilSistema::GetMonthName(month, true), 3) + "\r" +
                          std::to_string(year));
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return headers;
}

bool PlannerMustMove(int shownStart, int firstMonth, int lastMonth) {
    return shownStart < firstMonth || shownStart > lastMonth;
}

std::optional<std::string> EncodeJpeg(const QImage& image, int quality) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0) return std::nullopt;
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Must be set before the first libjpeg call that can fail. No object with a destructor may be
    // created between here and the end of compression, because a long jump would skip its
    // destructor.
    if (setjmp(error.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the colour space set above and also reset the quality, so this call
    // belongs between the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes. The
        // cast only satisfies the library's type, as the compressor does not write to the row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the remaining data and sets the final buffer and size, so neither may be read
    // earlier.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::optional<std::string> StoredImageBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    if (format.isEmpty()) return std::nullopt;
    if (format == "jpeg" || format == "jpg") {
        // A JPEG is stored as it is, once the reader accepts it.
        if (reader.read().isNull()) return std::nullopt;
        // The trial decoding has moved the file position, so it goes back to the start before the
        // original bytes are read.
        if (!file.seek(0)) return std::nullopt;
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    const QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    // JPEG has no transparency, so the picture is painted over white and clear areas come out
    // white.
    QImage canvas(picture.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, picture);
    }
    return EncodeJpeg(canvas, kStoredImageQuality);
}

std::optional<std::string> ReadMessageFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // UTF-8 takes at most four bytes a character: a larger file cannot fit.
    if (file.size() > 4LL * kMaxCaracteresMensaje) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    // Stateless makes a sequence cut off at the end of the file count as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens on this conversion to QString, so hasError means something only
    // afterwards.
    QString text = utf8(bytes);
    // Messages written by older versions are in the Western code page.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    qsizetype characters = 0;
    // A character outside the basic plane takes two UTF-16 units but counts once, because its low
    // surrogate is skipped.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate()) ++characters;
    if (characters > kMaxCaracteresMensaje) return std::nullopt;
    return text.toStdString();
}

bool WriteMessageFile(const std::string& path, std::string_view text) {
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing message as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace vesora
