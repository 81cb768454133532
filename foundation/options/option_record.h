// The option record: every option of the program and every remembered window
// state, in one packed record of 76,412 bytes that is saved whole, byte for
// byte, as the option file. Its layout is fixed: stored files depend on it, so
// no field ever moves, grows or shrinks, and bytes marked reserved are kept as
// they are by every writer.
//
// Each field is a typed member at its offset (see packed_fields.h). The field
// lists below are the layout's single statement; the build checks that each
// record is tiled exactly by its list. Blocks whose inner layout belongs to
// another window are byte spans, with accessors for the fields known here.
//
// Conventions: integers little-endian; bool is one byte (true when not 0; the
// markers of saved window parameters are written as 255); dates and times are
// doubles counting days since 30 December 1899, a date alone without a
// fraction, a time alone without a whole part, 0 for never; colours are
// 0x00BBGGRR; texts are UTF-8 with their capacity in bytes. Module windows
// are numbered 1 calendar, 2 contacts, 3 alarms, 4 tasks, 5 cards, 6 diary;
// "entry m-1 for module m" lists use 1..6 of their 50 entries.
//
// A block of window parameters restores itself only while chbParamVentanas is
// on and its marker byte is set; a TFormPlacement only while
// chbPosicionVentanas is on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/options/packed_fields.h"

namespace vesora {

// One screen or printer font.
#define VESORA_FONT_SETTING_FIELDS(F, R)                                               \
    F(R, 0, packed::Str<50>, Name)                                                     \
    F(R, 51, packed::Bytes<1>, Reserved51)                                             \
    F(R, 52, packed::I32, Size) /* points */                                           \
    F(R, 56, packed::U8, Style) /* bit 0 bold, 1 italic, 2 underline, 3 strike-out */ \
    F(R, 57, packed::Bytes<3>, Reserved57)                                             \
    F(R, 60, packed::Color, Color)                                                     \
    F(R, 64, packed::U8, Charset) /* 1 the default character set */                    \
    F(R, 65, packed::Bytes<51>, Reserved65)
struct TFontSetting {
    VESORA_FONT_SETTING_FIELDS(VESORA_PACKED_MEMBER, TFontSetting)
};
VESORA_PACKED_RECORD_CHECK(TFontSetting, 116, VESORA_FONT_SETTING_FIELDS);

enum TFontStyleBit : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// One window's remembered placement. Left, top, width and height are stored
// while the window is in normal state; state and Valid at every close. A
// placement is usable when Valid is set or Width + Height > 0.
#define VESORA_FORM_PLACEMENT_FIELDS(F, R)                                \
    F(R, 0, packed::U8, State) /* 0 normal, 1 minimised, 2 maximised */   \
    F(R, 1, packed::I32, Left)                                            \
    F(R, 5, packed::I32, Top)                                             \
    F(R, 9, packed::I32, Width)                                           \
    F(R, 13, packed::I32, Height)                                         \
    F(R, 17, packed::Bool, Valid) /* 1 once a placement was stored */     \
    F(R, 18, packed::Bytes<49>, Reserved18)
struct TFormPlacement {
    VESORA_FORM_PLACEMENT_FIELDS(VESORA_PACKED_MEMBER, TFormPlacement)
};
VESORA_PACKED_RECORD_CHECK(TFormPlacement, 67, VESORA_FORM_PLACEMENT_FIELDS);

// The clock window's placement: a TFormPlacement whose bytes 17 and 18 hold
// the clock's face and monitor instead of the valid flag.
#define VESORA_CLOCK_PLACEMENT_FIELDS(F, R)                             \
    F(R, 0, packed::U8, State) /* always written as 2 */                \
    F(R, 1, packed::I32, Left)                                          \
    F(R, 5, packed::I32, Top)                                           \
    F(R, 9, packed::I32, Width)                                         \
    F(R, 13, packed::I32, Height)                                       \
    F(R, 17, packed::U8, Face) /* 0..3 */                               \
    F(R, 18, packed::U8, Monitor)                                       \
    F(R, 19, packed::Bytes<48>, Reserved19)
struct TClockPlacement {
    VESORA_CLOCK_PLACEMENT_FIELDS(VESORA_PACKED_MEMBER, TClockPlacement)
};
VESORA_PACKED_RECORD_CHECK(TClockPlacement, 67, VESORA_CLOCK_PLACEMENT_FIELDS);

// The remembered columns of one grid, up to 40 of them. It applies only when
// Valid is set and ColumnCount equals the grid's.
#define VESORA_GRID_COLUMNS_LAYOUT_FIELDS(F, R)                                                    \
    F(R, 0, packed::Bool, Valid)                                                                   \
    F(R, 1, packed::I16, ColumnCount)                                                              \
    F(R, 3, packed::I16s<40>, Widths) /* pixels; a width of -1 is stored as 100 */                 \
    F(R, 83, packed::Bools<40>, Visible)                                                           \
    F(R, 123, packed::Bytes<40>, Identifiers) /* the columns' collection ids, in display order */ \
    F(R, 163, packed::Bytes<1>, Reserved163)                                                       \
    F(R, 164, packed::I16s<40>, DefaultWidths) /* captured once, when the grid gets its menu */    \
    F(R, 244, packed::Bools<40>, DefaultVisible)                                                   \
    F(R, 284, packed::Bytes<200>, Reserved284)
struct TGridColumnsLayout {
    VESORA_GRID_COLUMNS_LAYOUT_FIELDS(VESORA_PACKED_MEMBER, TGridColumnsLayout)
    static constexpr int MaxColumns = 40;
};
VESORA_PACKED_RECORD_CHECK(TGridColumnsLayout, 484, VESORA_GRID_COLUMNS_LAYOUT_FIELDS);

// A label sheet as the label panel keeps it. Sizes and margins in millimetres.
#define VESORA_LABEL_SHEET_LAYOUT_FIELDS(F, R)                                            \
    F(R, 0, packed::Bool, Valid)                                                          \
    F(R, 1, packed::Bool, AcrossByCount) /* labels across by count (1) or by width (0) */ \
    F(R, 2, packed::U8, LabelsAcross)                                                     \
    F(R, 3, packed::U16, LabelWidth)                                                      \
    F(R, 5, packed::Bool, DownByCount) /* labels down by count (1) or by height (0) */    \
    F(R, 6, packed::U8, LabelsDown)                                                       \
    F(R, 7, packed::U16, LabelHeight)                                                     \
    F(R, 9, packed::U8, HorizontalShift)                                                  \
    F(R, 10, packed::U8, VerticalShift)                                                   \
    F(R, 11, packed::U8, LabelMargin)                                                     \
    F(R, 12, packed::U8, LabelsToSkip) /* on the first sheet */                           \
    F(R, 13, packed::Bool, PrintBorders)                                                  \
    F(R, 14, packed::U16, PaperIndex)                                                     \
    F(R, 16, packed::U8, Orientation) /* 0 portrait, 1 landscape */                       \
    F(R, 17, packed::Str<50>, FontName)                                                   \
    F(R, 68, packed::U8, FontSize)                                                        \
    F(R, 69, packed::U8, FontStyle)                                                       \
    F(R, 70, packed::U8, LeftMargin)                                                      \
    F(R, 71, packed::U8, TopMargin)                                                       \
    F(R, 72, packed::U8, RightMargin)                                                     \
    F(R, 73, packed::U8, BottomMargin)                                                    \
    F(R, 74, packed::Bytes<10>, Reserved74)
struct TLabelSheetLayout {
    VESORA_LABEL_SHEET_LAYOUT_FIELDS(VESORA_PACKED_MEMBER, TLabelSheetLayout)
};
VESORA_PACKED_RECORD_CHECK(TLabelSheetLayout, 84, VESORA_LABEL_SHEET_LAYOUT_FIELDS);

// An envelope or letter as the envelope panel keeps it. Sizes in millimetres.
#define VESORA_ENVELOPE_LAYOUT_FIELDS(F, R)                                 \
    F(R, 0, packed::Bool, Valid)                                            \
    F(R, 1, packed::U16, PaperIndex)                                        \
    F(R, 3, packed::U8, Orientation)                                        \
    F(R, 4, packed::Str<50>, FontName)                                      \
    F(R, 55, packed::U8, FontSize)                                          \
    F(R, 56, packed::U8, FontStyle)                                         \
    F(R, 57, packed::U16, AddressLeft)                                      \
    F(R, 59, packed::U16, AddressTop)                                       \
    F(R, 61, packed::U16, AddressWidth)                                     \
    F(R, 63, packed::U16, AddressHeight)                                    \
    F(R, 65, packed::U16, PaperWidth)                                       \
    F(R, 67, packed::U16, PaperHeight)                                      \
    F(R, 69, packed::Bool, PrintZoneBorders)                                \
    F(R, 70, packed::Bool, OneRecordOnly) /* a test print */                \
    F(R, 71, packed::Bool, PaperSizeInMillimetres)                          \
    F(R, 72, packed::Bytes<10>, Reserved72)
struct TEnvelopeLayout {
    VESORA_ENVELOPE_LAYOUT_FIELDS(VESORA_PACKED_MEMBER, TEnvelopeLayout)
};
VESORA_PACKED_RECORD_CHECK(TEnvelopeLayout, 82, VESORA_ENVELOPE_LAYOUT_FIELDS);

// Where a bulk e-mail run stopped, so that it can resume.
#define VESORA_BULK_MAIL_RESUME_FIELDS(F, R)                                   \
    F(R, 0, packed::F64, RunStarted)                                           \
    F(R, 8, packed::I32, Recipients)                                           \
    F(R, 12, packed::U8, MessageKind)                                          \
    F(R, 13, packed::U8, Complete) /* 1 once the run reached its end */      \
    F(R, 14, packed::I32, Sent) /* messages accepted by the server */        \
    F(R, 18, packed::I32, StopIndex) /* 0-based position a resumed run starts at */
struct TBulkMailResume {
    VESORA_BULK_MAIL_RESUME_FIELDS(VESORA_PACKED_MEMBER, TBulkMailResume)
};
VESORA_PACKED_RECORD_CHECK(TBulkMailResume, 22, VESORA_BULK_MAIL_RESUME_FIELDS);

// The HTML export dialog's settings, copied whole into the dialog and back.
#define VESORA_HTML_EXPORT_BLOCK_FIELDS(F, R)   \
    F(R, 0, packed::Bytes<10284>, Settings)     \
    F(R, 10284, packed::U8, Flag)
struct THtmlExportBlock {
    VESORA_HTML_EXPORT_BLOCK_FIELDS(VESORA_PACKED_MEMBER, THtmlExportBlock)
};
VESORA_PACKED_RECORD_CHECK(THtmlExportBlock, 10285, VESORA_HTML_EXPORT_BLOCK_FIELDS);

// One toolbar of the document editor. Row and position apply only when their
// sum is above 0.
#define VESORA_TOOLBAR_ENTRY_FIELDS(F, R) \
    F(R, 0, packed::Bool, Visible)        \
    F(R, 1, packed::I32, DockRow)         \
    F(R, 5, packed::I32, DockPosition)
struct TToolbarEntry {
    VESORA_TOOLBAR_ENTRY_FIELDS(VESORA_PACKED_MEMBER, TToolbarEntry)
};
VESORA_PACKED_RECORD_CHECK(TToolbarEntry, 9, VESORA_TOOLBAR_ENTRY_FIELDS);
// File, Edit, View, Links, Tables, Styles, Font, Font style, Paragraph,
// Bookmarks.
using TToolbarEntries10 = std::array<TToolbarEntry, 10>;

// The document editor's settings.
#define VESORA_DOCUMENT_EDITOR_BLOCK_FIELDS(F, R)                                                      \
    F(R, 0, TToolbarEntries10, Toolbars)                                                               \
    F(R, 90, packed::Bytes<189>, Reserved90)                                                           \
    F(R, 279, packed::Bool, ShowBookmarks)                                                             \
    F(R, 280, packed::Bool, ShowGridLines)                                                             \
    F(R, 281, packed::Bool, ShowSpecialCharacters)                                                     \
    F(R, 282, packed::Bool, ShowAnchors)                                                               \
    F(R, 283, packed::Bool, WordWrap)                                                                  \
    F(R, 284, packed::Bool, ShowWatermark)                                                             \
    F(R, 285, packed::Bool, ShowBackground)                                                            \
    F(R, 286, packed::Bool, ShowRulers)                                                                \
    F(R, 287, packed::Bool, ShowPages)                                                                 \
    F(R, 288, packed::Bool, ShowGutter)                                                                \
    F(R, 289, packed::Bool, ShowEditArea)                                                              \
    F(R, 290, packed::Bool, ShowTags)                                                                  \
    F(R, 291, packed::Bool, ShowHiddenText)                                                            \
    F(R, 292, packed::I32, LayoutMode) /* 0 normal, 1 with page breaks, 2 page layout, 3 full page */ \
    F(R, 296, packed::I32, Zoom) /* 0 100 %, 1 page width, 2 full page */                             \
    F(R, 300, packed::Bool, Centimetres) /* else inches */                                             \
    F(R, 301, packed::Bool, EmbeddedGraphics)                                                          \
    /* milliseconds between recovery copies: 2, 5, 10, 15, 20, 25 or 30 minutes, else off */           \
    F(R, 302, packed::I32, RecoveryInterval)                                                           \
    F(R, 306, packed::Bool, Wysiwyg)                                                                   \
    F(R, 307, packed::U8, PreviewState)                                                                \
    F(R, 308, packed::I32, PreviewLeft) /* the preview's bounds apply when width + height > 0 */      \
    F(R, 312, packed::I32, PreviewTop)                                                                 \
    F(R, 316, packed::I32, PreviewWidth)                                                               \
    F(R, 320, packed::I32, PreviewHeight)                                                              \
    F(R, 324, packed::Bytes<50>, Reserved324)                                                          \
    F(R, 374, packed::I32, PreviewZoom) /* read as its low byte */                                     \
    F(R, 378, packed::Bytes<1000>, Reserved378)
struct TDocumentEditorBlock {
    VESORA_DOCUMENT_EDITOR_BLOCK_FIELDS(VESORA_PACKED_MEMBER, TDocumentEditorBlock)
};
VESORA_PACKED_RECORD_CHECK(TDocumentEditorBlock, 1378, VESORA_DOCUMENT_EDITOR_BLOCK_FIELDS);

// The image viewer's settings. In full-screen mode the bounds are those from
// before full screen.
#define VESORA_IMAGE_VIEWER_BLOCK_FIELDS(F, R)                                  \
    F(R, 0, packed::Bool, Valid)                                                \
    F(R, 1, packed::U8, State)                                                  \
    F(R, 2, packed::I32, Left)                                                  \
    F(R, 6, packed::I32, Top)                                                   \
    F(R, 10, packed::I32, Width)                                                \
    F(R, 14, packed::I32, Height)                                               \
    F(R, 18, packed::Bytes<50>, Reserved18)                                     \
    F(R, 68, packed::U8, SizeMode) /* 0 real size, 1 fitted, 2 the third mode */ \
    F(R, 69, packed::Bool, FullScreen)                                          \
    F(R, 70, packed::Bytes<100>, Reserved70)
struct TImageViewerBlock {
    VESORA_IMAGE_VIEWER_BLOCK_FIELDS(VESORA_PACKED_MEMBER, TImageViewerBlock)
};
VESORA_PACKED_RECORD_CHECK(TImageViewerBlock, 170, VESORA_IMAGE_VIEWER_BLOCK_FIELDS);

// The image print dialog's settings.
#define VESORA_IMAGE_PRINT_BLOCK_FIELDS(F, R) \
    F(R, 0, packed::Bool, Valid)              \
    F(R, 1, packed::I32, PrinterIndex)        \
    F(R, 5, packed::U8, Orientation)          \
    F(R, 6, packed::I32, PaperIndex)          \
    F(R, 10, packed::U8, SizeChoice)          \
    F(R, 11, packed::Bool, PictureOnly)       \
    F(R, 12, packed::Bytes<100>, Reserved12)
struct TImagePrintBlock {
    VESORA_IMAGE_PRINT_BLOCK_FIELDS(VESORA_PACKED_MEMBER, TImagePrintBlock)
};
VESORA_PACKED_RECORD_CHECK(TImagePrintBlock, 112, VESORA_IMAGE_PRINT_BLOCK_FIELDS);

// A day or week planner's settings. The working-day bounds and occupancy mode
// last applied tell the calendar window when the options changed since.
#define VESORA_PLANNER_BLOCK_FIELDS(F, R)               \
    F(R, 0, packed::Bool, Valid)                        \
    F(R, 1, packed::I32, DaysShown)                     \
    F(R, 5, packed::Bool, WorkingHoursOnly)             \
    F(R, 6, packed::F64, WorkStartApplied)              \
    F(R, 14, packed::F64, WorkEndApplied)               \
    F(R, 22, packed::Bool, JumpToFirstOccupiedHour)     \
    F(R, 23, packed::I32, TopRow)                       \
    F(R, 27, packed::Bool, FittedWidth)                 \
    F(R, 28, packed::Bool, FittedHeight)                \
    F(R, 29, packed::I32, ColumnWidth)                  \
    F(R, 33, packed::Bool, SevenDayWeek)                \
    F(R, 34, packed::Bool, ShowOccupancy)               \
    F(R, 35, packed::U8, OccupancyModeApplied)          \
    F(R, 36, packed::Bytes<497>, Reserved36)
struct TPlannerBlock {
    VESORA_PLANNER_BLOCK_FIELDS(VESORA_PACKED_MEMBER, TPlannerBlock)
};
VESORA_PACKED_RECORD_CHECK(TPlannerBlock, 533, VESORA_PLANNER_BLOCK_FIELDS);

// The month planner's settings.
#define VESORA_MONTH_PLANNER_BLOCK_FIELDS(F, R) \
    F(R, 0, packed::Bool, Valid)                \
    F(R, 1, packed::Bool, FittedWidth)          \
    F(R, 2, packed::Bool, FittedHeight)         \
    F(R, 3, packed::I32, ColumnWidth)           \
    F(R, 7, packed::Bytes<500>, Reserved7)
struct TMonthPlannerBlock {
    VESORA_MONTH_PLANNER_BLOCK_FIELDS(VESORA_PACKED_MEMBER, TMonthPlannerBlock)
};
VESORA_PACKED_RECORD_CHECK(TMonthPlannerBlock, 507, VESORA_MONTH_PLANNER_BLOCK_FIELDS);

// The spreadsheet editor's settings.
#define VESORA_SPREADSHEET_BLOCK_FIELDS(F, R)                \
    F(R, 0, packed::U8, Saved) /* 255 once saved */          \
    F(R, 1, packed::Bool, BufferedPainting)                  \
    F(R, 2, packed::Bool, FlatPainter)                       \
    F(R, 3, packed::Bool, ShowCaptionBar)                    \
    F(R, 4, packed::Bool, ShowGrid)                          \
    F(R, 5, packed::Bool, ShowHeaders)                       \
    F(R, 6, packed::Bool, ShowFormulas)                      \
    F(R, 7, packed::Bool, AutomaticRecalculation)            \
    F(R, 8, packed::Bytes<500>, Reserved8)
struct TSpreadsheetBlock {
    VESORA_SPREADSHEET_BLOCK_FIELDS(VESORA_PACKED_MEMBER, TSpreadsheetBlock)
};
VESORA_PACKED_RECORD_CHECK(TSpreadsheetBlock, 508, VESORA_SPREADSHEET_BLOCK_FIELDS);

// Entry 0 the main window, entries 1..6 the module windows.
using TFormPlacements51 = std::array<TFormPlacement, 51>;
// Entries 0..50 of the colour table: form backgrounds by form kind (entry m,
// 1..6, the windows of module m; 3 and 4 also the alarm and task reviews).
using TColors51 = std::array<packed::Color, 51>;

// The record, field by field. Reserved bytes keep what they hold; those that
// the defaults fill are typed so that the defaults can name them.
#define VESORA_OPTION_RECORD_FIELDS(F, R) \
    F(R, 0, packed::Str<4>, VersionText) /* version text of the record */ \
    F(R, 5, packed::Bool, chbEmpaquetarDatos) /* pack and encipher the data directory on exit */ \
    F(R, 6, packed::Bool, chbPasswordGeneral) /* ask the access password at start */ \
    /* ask the access password when the main window is restored from the notification area */ \
    F(R, 7, packed::Bool, chbPasswordRestaurar) \
    F(R, 8, packed::Bool, chbPasswordOpciones) /* ask the access password before the options dialog */ \
    /* ask the access password before the security page of the options dialog */ \
    F(R, 9, packed::Bool, chbPasswordSeguridad) \
    /* ask the access password before opening a module window; entry m-1 for module m (1..6 used) */ \
    F(R, 10, packed::Bools<50>, clbPasswordFunciones) \
    F(R, 60, packed::I32, StartCount) /* start counter: +1 at every load */ \
    /* days-of-use counter: +1 at a load on another day than the last start; 1 after a version change */ \
    F(R, 64, packed::I32, DaysOfUse) \
    F(R, 68, packed::F64, LastStartDate) /* date of the last start */ \
    F(R, 76, packed::F64, LastStartTime) /* time of the last start */ \
    F(R, 84, packed::Bool, PasswordStored) /* an access password is stored */ \
    /* 50 bytes enciphered with the password key; the password's token lies inside them, its place at */ \
    /* 92 and its length at 93 (TOptionStore::StorePassword) */ \
    F(R, 85, packed::Str<50>, PasswordFiller) \
    F(R, 136, packed::Bytes<620>, Reserved136) \
    /* per module 1..6 (offset 755 + module number): the module's group table is out of order and must */ \
    /* be renumbered (used by contacts, module 2, and cards, module 5); set when the group editor or an */ \
    /* import leaves the table out of order, cleared when the data module renumbers the groups */ \
    F(R, 756, packed::Bools<6>, GroupsOutOfOrder) \
    F(R, 762, packed::Bytes<44>, Reserved762) \
    F(R, 806, packed::F64, LastBackup) /* date and time of the last backup (0 = never) */ \
    /* date of the last connection to a database server, rewritten at every connection; while it is 0, a */ \
    /* connection first copies its connection data into offsets 47816 to 48123 */ \
    F(R, 814, packed::F64, LastServerConnection) \
    /* ask the access password to read local-network messages */ \
    F(R, 822, packed::Bool, chbPasswordVerMsgRed) \
    F(R, 823, packed::Bytes<11>, Reserved823) \
    F(R, 834, packed::Bool, chbPasswordAvisos) /* ask the access password before a due alarm is shown */ \
    F(R, 835, packed::Bytes<4>, Reserved835) \
    /* ask the access password before the protected web pages list */ \
    F(R, 839, packed::Bool, chbPasswordPasswords) \
    /* idle minutes after which the protected web pages list asks the password again (1..99) */ \
    F(R, 840, packed::U8, edMinutosClavePasswords) \
    F(R, 841, packed::Bool, chbPasswordCampos) /* ask the access password before editing protected fields */ \
    /* minutes without editing after which protected fields ask the password again (1..99) */ \
    F(R, 842, packed::U8, edMinutosClaveCampos) \
    /* as clbPasswordFunciones for the databases of a remote server (entry m-1 for module m) */ \
    F(R, 843, packed::Bools<50>, clbPasswordFuncionesRed) \
    F(R, 893, packed::Bytes<500>, Reserved893) \
    /* start the program 0 on demand only, 1 at every session start, 2 at session start when it was */ \
    /* running at the last logout */ \
    F(R, 1393, packed::U8, rgInicioProg) \
    /* show the clock window 0 on demand, 1 at every start, 2 at start when it was visible at the last */ \
    /* exit */ \
    F(R, 1394, packed::U8, rgInicioReloj) \
    F(R, 1395, packed::Bool, chbBotonera) /* show the main toolbar */ \
    F(R, 1396, packed::Bool, chbBarraEstado) /* show the status bar */ \
    F(R, 1397, packed::U8, cbPosBotonera) /* toolbar position 1 top, 2 bottom, 3 left, 4 right */ \
    F(R, 1398, packed::Bool, chbShowHint) /* show hints */ \
    F(R, 1399, packed::Path<255>, edDirBackup) /* backup folder */ \
    F(R, 1655, packed::Bool, chbAvisarBackup) /* remind the user of a backup at start */ \
    F(R, 1656, packed::I32, seDiasBackup) /* days after the last backup before the reminder */ \
    F(R, 1660, packed::Bool, chbDivisa) /* show money amounts also in the foreign currency */ \
    F(R, 1661, packed::Str<20>, cbNombreMoneda) /* name of the own currency */ \
    F(R, 1682, packed::Str<20>, cbNombreDivisa) /* name of the foreign currency */ \
    F(R, 1703, packed::Str<6>, edIdentDivisa) /* symbol of the foreign currency */ \
    F(R, 1710, packed::U8, cbNumDecimales) /* decimals of the foreign currency (0..5) */ \
    F(R, 1711, packed::F64, edFactorDivisa) /* conversion factor, foreign units per own unit */ \
    /* at start reopen the module windows that were open at exit (instead of the fixed list) */ \
    F(R, 1719, packed::Bool, chbVentanasIniCerrar) \
    /* module windows open at the last exit; entry m-1 for module m (1..6 used), rewritten at every exit */ \
    /* when 1719 is set */ \
    F(R, 1720, packed::Bools<50>, ModulesOpenAtExit) \
    /* module windows to open at start; entry m-1 for module m (1..6 used) */ \
    F(R, 1770, packed::Bools<50>, clbVentanasIni) \
    F(R, 1820, packed::Bool, chbPanelIdentidad) /* module windows show a header panel with their name */ \
    F(R, 1821, packed::Bool, chbVentanasMaxi) /* open module windows maximised */ \
    F(R, 1822, packed::Bool, chbPosicionVentanas) /* remember window positions and sizes */ \
    /* remember window parameters (grid columns, pages, filters, panel sizes) */ \
    F(R, 1823, packed::Bool, chbParamVentanas) \
    /* warn when a module must be reordered after group changes */ \
    F(R, 1824, packed::Bool, chbAvisarReordenar) \
    /* window placements by module number: entry 0 the main window (left, top, width and height while in */ \
    /* normal state; a minimised state is stored as normal), entries 1..6 the module windows; entries */ \
    /* 7..50 not used */ \
    F(R, 1825, TFormPlacements51, WindowPlacements) \
    F(R, 5242, packed::Bool, chbBarraTareas) /* allow iconizing the program to the notification area */ \
    F(R, 5243, packed::Bool, chbIconizarInicio) /* start iconized */ \
    /* 255 when the clock window was shown at the last exit while the clock start option (1394) was 2; 0 */ \
    /* when it was not shown */ \
    F(R, 5244, packed::U8, ClockVisibleAtExit) \
    F(R, 5245, packed::Bytes<1>, Reserved5245) \
    /* clock window: state byte always written as 2, left, top, width, height; at +17 the clock face */ \
    /* number (0..3), at +18 the monitor number */ \
    F(R, 5246, TClockPlacement, ClockPlacement) \
    F(R, 5313, packed::Bytes<2>, Reserved5313) \
    F(R, 5315, packed::Bool, chbGridsBold) /* highlight important text in data grids */ \
    F(R, 5316, packed::Bool, chbAvisarSoloPrimeraEjec) /* review alarms and tasks only once a day */ \
    F(R, 5317, packed::Bool, chbAvisosTareasPend) /* at start review coming pending tasks */ \
    F(R, 5318, packed::Bool, chbAvisosTareasPeriod) /* at start review expired periodic tasks */ \
    F(R, 5319, packed::I32, seDiasTareasPend) /* days ahead for the task review */ \
    F(R, 5323, packed::Bool, chbRecordarAvisosCaducados) /* at start review expired alarms */ \
    F(R, 5324, packed::Bool, chbRecordarAvisos) /* at start review coming alarms */ \
    F(R, 5325, packed::I32, seDiasAvisos) /* days ahead for the alarm review */ \
    F(R, 5329, packed::Bool, chbRecordarAvisosDiarios) /* include daily alarms in the review */ \
    F(R, 5330, packed::F64, LastStartupReview) /* date of the last start-up review of alarms and tasks */ \
    F(R, 5338, packed::Path<255>, edDirSonido) /* folder of the sound files */ \
    F(R, 5594, packed::F64, edHoraAvisoCumple) /* time of new birthday and anniversary alarms */ \
    F(R, 5602, packed::U8, cbPrioridadAvisoCumple) /* their priority (0 urgent, 1 normal, 2 low) */ \
    F(R, 5603, packed::Path<255>, edSonidoAvisoCumple) /* their sound file */ \
    F(R, 5859, packed::Bool, chbSonidoAvisoDef) /* new alarms play a sound */ \
    F(R, 5860, packed::Path<255>, edSonidoAvisoDef) /* sound file of new alarms */ \
    F(R, 6116, packed::U8, CalendarSaved) /* calendar window: 255 once its parameters were saved */ \
    F(R, 6117, packed::U8, CalendarPage) /* calendar window: active page */ \
    F(R, 6118, packed::U8, CalendarDataMode) /* calendar window: data mode in use at the last close */ \
    F(R, 6119, packed::U16, CalendarAlarmsGridHeight) /* calendar window: height of the alarms grid */ \
    /* calendar window: cbQueDatos ("Avisos y Tareas", "Sólo Avisos", "Sólo Tareas"); 253 and above mean */ \
    /* 0 */ \
    F(R, 6121, packed::U8, cbQueDatos) \
    F(R, 6122, TGridColumnsLayout, CalendarAlarmsGrid) /* calendar window: alarms grid */ \
    F(R, 6606, TGridColumnsLayout, CalendarTasksGrid) /* calendar window: tasks grid */ \
    F(R, 7090, TGridColumnsLayout, HolidaysGrid) /* holidays window grid */ \
    F(R, 7574, packed::U8, rgEventos) /* calendar report: rgEventos (events in the calendars) */ \
    F(R, 7575, packed::U8, rgPapel) /* calendar report: rgPapel (paper orientation) */ \
    /* calendar report: chbPresentarNotas (print the events' notes) */ \
    F(R, 7576, packed::Bool, chbPresentarNotas) \
    /* calendar report: chbNotasAnchuraPag (notes as wide as the page) */ \
    F(R, 7577, packed::Bool, CalendarReport_chbNotasAnchuraPag) \
    /* calendar page at opening (0 today, 1 day, 2 week, 3 month, 4 year, 5 detailed data, 6 the one */ \
    /* shown at the last close) */ \
    F(R, 7578, packed::U8, rgCalendarioIni) \
    /* detailed data 0 of the selected day, 1 up to the selected day, 2 as at the last close */ \
    F(R, 7579, packed::U8, rgModoDatosCal) \
    F(R, 7580, packed::U8, seDiasAdelantoCal) /* days ahead in detailed-data mode 1 (0..99) */ \
    F(R, 7581, packed::Bool, CalendarQuarterView) /* calendar window: quarter view (AccCalTrimestre) */ \
    F(R, 7582, packed::Bool, chbCalTrimestral) /* calendar report: chbCalTrimestral (quarterly calendars) */ \
    F(R, 7583, packed::Bytes<493>, Reserved7583) \
    F(R, 8076, packed::U8, ContactsSaved) /* contacts window: 255 once its parameters were saved */ \
    /* contacts window: list order (the data module's contact order number) */ \
    F(R, 8077, packed::U8, ContactsOrder) \
    F(R, 8078, packed::U8, ContactsPage) /* contacts window: active information page */ \
    F(R, 8079, packed::U16, ContactsInfoHeight) /* contacts window: height of the information panel */ \
    F(R, 8081, TLabelSheetLayout, ContactsLabelSheet) /* contacts report: label sheet layout */ \
    F(R, 8165, TGridColumnsLayout, ContactsGrid) /* contacts window: contacts grid */ \
    F(R, 8649, packed::Bool, ContactsGroupsVisible) /* contacts window: group list visible */ \
    F(R, 8650, packed::U16, ContactsGroupsWidth) /* contacts window: group list width */ \
    F(R, 8652, packed::U8, ContactsReportSaved) /* contacts report: 1 once its parameters were saved */ \
    F(R, 8653, packed::U8, rgInforme) /* contacts report: rgInforme (report kind) */ \
    F(R, 8654, packed::U8, cbOrientacion) /* contacts report: cbOrientacion */ \
    F(R, 8655, packed::Bytes<2>, Reserved8655) \
    F(R, 8657, packed::U8, cbPapelDirecc) /* contacts report: cbPapelDirecc (paper of the address list) */ \
    F(R, 8658, packed::Bool, chbOtrosTfnos) /* contacts report: chbOtrosTfnos (other telephones) */ \
    /* contacts report: chbOtrosTfnosMini (other telephones in the mini list) */ \
    F(R, 8659, packed::Bool, chbOtrosTfnosMini) \
    /* contacts report: chbNotasBolsillo (notes in the pocket list) */ \
    F(R, 8660, packed::Bool, chbNotasBolsillo) \
    F(R, 8661, packed::U8, cbCampo1) /* contacts report: cbCampo1 (first extra field) */ \
    F(R, 8662, packed::U8, cbCampo2) /* contacts report: cbCampo2 (second extra field) */ \
    /* contacts report: cbPapelBolsillo (paper of the pocket list) */ \
    F(R, 8663, packed::U8, cbPapelBolsillo) \
    /* contacts report: sections printed (bits as clbParamInfDirecc) */ \
    F(R, 8664, packed::Set32, ContactsReportSections) \
    /* contacts report: chbPagNuevaQRepDirecciones (new-page option of the address list) */ \
    F(R, 8668, packed::Bool, chbPagNuevaQRepDirecciones) \
    /* contacts report: chbPagNuevaQRepTelefonos (new-page option of the telephone list) */ \
    F(R, 8669, packed::Bool, chbPagNuevaQRepTelefonos) \
    F(R, 8670, packed::Bytes<114>, Reserved8670) \
    F(R, 8784, TEnvelopeLayout, ContactsEnvelope) /* contacts report: envelope layout */ \
    F(R, 8866, TEnvelopeLayout, ContactsLetter) /* contacts report: letter layout */ \
    F(R, 8948, TGridColumnsLayout, ContactsHistoryGrid) /* contacts window: history grid */ \
    /* contacts window: sub-page of the active information page (general, personal or security pages) */ \
    F(R, 9432, packed::U8, ContactsSubPage) \
    F(R, 9433, packed::Bytes<152>, Reserved9433) \
    F(R, 9585, packed::U8, AlarmsSaved) /* alarms window: 255 once its parameters were saved */ \
    F(R, 9586, packed::U8, cbFiltro) /* alarms window: filter (cbFiltro) */ \
    F(R, 9587, packed::U8, AlarmsPage) /* alarms window: active information page */ \
    F(R, 9588, packed::U16, AlarmsInfoHeight) /* alarms window: information panel height */ \
    F(R, 9590, TGridColumnsLayout, AlarmsGrid) /* alarms window: alarms grid */ \
    F(R, 10074, packed::U8, AlarmsReport_rgTipoInforme) /* alarms report: rgTipoInforme (report kind) */ \
    /* alarms report: chbNotasAnchuraPag (notes as wide as the page) */ \
    F(R, 10075, packed::Bool, AlarmsReport_chbNotasAnchuraPag) \
    F(R, 10076, TGridColumnsLayout, AlarmsHistoryGrid) /* alarms window: history grid */ \
    F(R, 10560, packed::Bytes<317>, Reserved10560) \
    F(R, 10877, packed::U8, TasksSaved) /* tasks window: 255 once its parameters were saved */ \
    F(R, 10878, packed::U8, cbFiltroTareas) /* tasks window: filter (cbFiltroTareas) */ \
    F(R, 10879, packed::U8, TasksPage) /* tasks window: active information page */ \
    F(R, 10880, packed::U16, TasksInfoHeight) /* tasks window: information panel height */ \
    F(R, 10882, TGridColumnsLayout, TasksGrid) /* tasks window: tasks grid */ \
    F(R, 11366, packed::U8, TasksReport_rgTipoInforme) /* tasks report: rgTipoInforme (report kind) */ \
    /* tasks report: chbNotasAnchuraPag (notes as wide as the page) */ \
    F(R, 11367, packed::Bool, TasksReport_chbNotasAnchuraPag) \
    /* tasks report: chbResponsables (print the persons in charge) */ \
    F(R, 11368, packed::Bool, chbResponsables) \
    F(R, 11369, TGridColumnsLayout, TasksHistoryGrid) /* tasks window: history grid */ \
    F(R, 11853, packed::Bytes<316>, Reserved11853) \
    F(R, 12169, packed::U8, CardsSaved) /* cards window: 255 once its parameters were saved */ \
    F(R, 12170, packed::U8, CardsOrder) /* cards window: list order (data module's card order number) */ \
    F(R, 12171, packed::U8, CardsPage) /* cards window: active information page */ \
    F(R, 12172, packed::U16, CardsInfoHeight) /* cards window: information panel height */ \
    F(R, 12174, TLabelSheetLayout, CardsLabelSheet) /* cards report: label sheet layout */ \
    F(R, 12258, TGridColumnsLayout, CardsGrid) /* cards window: cards grid */ \
    F(R, 12742, packed::Bool, CardsGroupsVisible) /* cards window: group list visible */ \
    F(R, 12743, packed::U16, CardsGroupsWidth) /* cards window: group list width */ \
    F(R, 12745, packed::U8, CardsReport_rgTipoInforme) /* cards report: rgTipoInforme (report kind) */ \
    /* cards report: chbNotasAnchuraPag (notes as wide as the page) */ \
    F(R, 12746, packed::Bool, CardsReport_chbNotasAnchuraPag) \
    F(R, 12747, TEnvelopeLayout, CardsEnvelope) /* cards report: envelope layout */ \
    F(R, 12829, TEnvelopeLayout, CardsLetter) /* cards report: letter layout */ \
    F(R, 12911, TGridColumnsLayout, CardsHistoryGrid) /* cards window: history grid */ \
    F(R, 13395, packed::Bytes<153>, Reserved13395) \
    F(R, 13548, packed::U8, DiarySaved) /* diary window: 255 once its parameters were saved */ \
    F(R, 13549, packed::U8, DiaryPeriodFilter) /* diary window: period filter */ \
    F(R, 13550, packed::U8, DiaryPage) /* diary window: active information page */ \
    F(R, 13551, packed::U16, DiaryInfoHeight) /* diary window: information panel height */ \
    F(R, 13553, TGridColumnsLayout, DiaryGrid) /* diary window: diary grid */ \
    F(R, 14037, packed::U8, DiaryReport_rgTipoInforme) /* diary report: rgTipoInforme (report kind) */ \
    /* diary report: chbNotasAnchuraPag (notes as wide as the page) */ \
    F(R, 14038, packed::Bool, DiaryReport_chbNotasAnchuraPag) \
    F(R, 14039, TGridColumnsLayout, DiaryHistoryGrid) /* diary window: history grid */ \
    F(R, 14523, packed::Bytes<6268>, Reserved14523) \
    /* backup dialog: file name choice, 0 with the date (the default), 1 fixed */ \
    F(R, 20791, packed::U8, rgNombreFich) \
    F(R, 20792, packed::Bytes<992>, Reserved20792) \
    F(R, 21784, packed::U8, Reserved21784) \
    F(R, 21785, TFormPlacement, MemoWindowPlacement) /* enlarged memo window */ \
    F(R, 21852, packed::Bytes<134>, Reserved21852) \
    F(R, 21986, TFormPlacement, HolidaysPlacement) /* holidays window */ \
    F(R, 22053, packed::Bytes<67>, Reserved22053) \
    F(R, 22120, packed::Path<255>, edDirFotos) /* folder of contact photographs and icons */ \
    /* main toolbar buttons shown, entry m-1 for module m (1..6 used) */ \
    F(R, 22376, packed::Bools<50>, clbBotones) \
    F(R, 22426, packed::U16, luPais) /* country of new contacts (BdPaises id, 0 none) */ \
    F(R, 22428, packed::Bytes<1>, Reserved22428) \
    F(R, 22429, packed::Bool, chbSonidoAvisoCumple) /* birthday alarms play a sound */ \
    /* new alarms start this many minutes after now (0 = no such rule) */ \
    F(R, 22430, packed::U16, edMinutosAvisoDef) \
    F(R, 22432, packed::U8, cbPrioridadAvisoDef) /* priority of new alarms */ \
    F(R, 22433, packed::Bytes<51>, Reserved22433) \
    F(R, 22484, packed::Bool, chbRevisarTareasUnicas) /* at start review expired single tasks */ \
    F(R, 22485, packed::Bool, chbWrapToolBars) /* self-wrapping toolbars */ \
    F(R, 22486, packed::Bytes<2>, Reserved22486) \
    F(R, 22488, packed::Bool, chbBotonesMini) /* small toolbar buttons */ \
    F(R, 22489, packed::Path<255>, DataFolder) /* data folder */ \
    F(R, 22745, packed::Bool, chbVerRegBorrar) /* show the record before deleting it */ \
    F(R, 22746, packed::Bool, chbConfirmarBorrar) /* confirm deletions */ \
    F(R, 22747, TFormPlacement, OleDocumentPlacement) /* embedded OLE document window */ \
    F(R, 22814, packed::Bytes<67>, Reserved22814) \
    F(R, 22881, TFormPlacement, LookupEditorPlacement) /* lookup-list editor window */ \
    F(R, 22948, TGridColumnsLayout, LookupEditorGrid) /* lookup-list editor grid */ \
    F(R, 23432, packed::U8, FavouritesSaved) /* favourites window: 255 once its parameters were saved */ \
    F(R, 23433, packed::U8, FavouritesPage) /* favourites window: active information page */ \
    F(R, 23434, packed::U16, FavouritesInfoHeight) /* favourites window: information panel height */ \
    F(R, 23436, TGridColumnsLayout, FavouritesGrid) /* favourites window grid */ \
    /* favourites order: 1 by name (IndTipo), 2 by access date (IndFecha), 3 by number of accesses */ \
    /* (IndAccesos) */ \
    F(R, 23920, packed::U8, FavouritesOrder) \
    F(R, 23921, TFormPlacement, FavouritesPlacement) /* favourites window */ \
    F(R, 23988, packed::Bytes<500>, Reserved23988) \
    F(R, 24488, packed::U8, FavouriteGroupsSaved) /* favourite groups window: 255 once saved */ \
    F(R, 24489, TGridColumnsLayout, FavouriteGroupsGrid) /* favourite groups grid */ \
    F(R, 24973, TFormPlacement, FavouriteGroupsPlacement) /* favourite groups window */ \
    F(R, 25040, packed::Bytes<500>, Reserved25040) \
    F(R, 25540, TFormPlacement, HtmlPreviewPlacement) /* HTML table preview window */ \
    F(R, 25607, THtmlExportBlock, HtmlExport) /* HTML export settings */ \
    F(R, 35892, packed::Str<100>, SmtpHost) /* bulk e-mail: SMTP host */ \
    F(R, 35993, packed::Bytes<3>, Reserved35993) \
    F(R, 35996, packed::I32, SmtpPort) /* bulk e-mail: SMTP port (a non-numeric entry is stored as 25) */ \
    F(R, 36000, packed::Str<100>, SmtpUser) /* bulk e-mail: SMTP user */ \
    F(R, 36101, packed::Str<100>, SenderName) /* bulk e-mail: sender name */ \
    F(R, 36202, packed::Str<100>, SenderAddress) /* bulk e-mail: sender address */ \
    F(R, 36303, packed::Str<100>, ReplyToAddress) /* bulk e-mail: reply-to address */ \
    F(R, 36404, packed::U16, SmtpReadTimeout) /* bulk e-mail: read timeout in seconds */ \
    F(R, 36406, packed::Str<50>, SmtpPassword) /* bulk e-mail: SMTP password as typed */ \
    F(R, 36457, packed::Bytes<451>, Reserved36457) \
    /* bulk e-mail and mail-merge: last folder of message and list files */ \
    F(R, 36908, packed::Path<255>, BulkMailLastFolder) \
    F(R, 37164, packed::U8, WildcardsSaved) /* mail-merge wildcards window: 255 once saved */ \
    F(R, 37165, TGridColumnsLayout, WildcardsGrid) /* mail-merge wildcards grid */ \
    F(R, 37649, TFormPlacement, WildcardsPlacement) /* mail-merge wildcards window */ \
    /* mail-merge wildcards window: information panel height */ \
    F(R, 37716, packed::U16, WildcardsInfoHeight) \
    F(R, 37718, packed::I32, WildcardsFilter) /* mail-merge wildcards window: filter */ \
    F(R, 37722, packed::Bytes<500>, Reserved37722) \
    F(R, 38222, TFormPlacement, TestMessagePlacement) /* bulk e-mail test message window */ \
    F(R, 38289, TFontSetting, edFontForms) /* general font of all windows */ \
    F(R, 38405, TFontSetting, edFontGrids) /* data grids */ \
    F(R, 38521, TFontSetting, edFontEdicion) /* edit fields */ \
    F(R, 38637, TFontSetting, edFontInfo) /* information fields */ \
    F(R, 38753, TFontSetting, edFontListaGrupos) /* group lists */ \
    F(R, 38869, TFontSetting, edFontMemoImp) /* notes fields in reports */ \
    F(R, 38985, TFontSetting, edFontEdicionMemo) /* enlarged memo fields */ \
    /* colour table entries 0..50: form backgrounds by form kind; always taken from the defaults at */ \
    /* load, never from the file */ \
    F(R, 39101, TColors51, FormColors) \
    /* colour 51 edColorTextoResaltado: highlighted text */ \
    F(R, 39305, packed::Color, edColorTextoResaltado) \
    F(R, 39309, packed::Color, edColorGrids) /* colour 52 edColorGrids: data grids */ \
    /* colour 53 edColorEspecialGrids: special grid columns */ \
    F(R, 39313, packed::Color, edColorEspecialGrids) \
    F(R, 39317, packed::Color, edColorListaGrupos) /* colour 54 edColorListaGrupos: group lists */ \
    /* colour 55 edColorControlesInfo: information fields */ \
    F(R, 39321, packed::Color, edColorControlesInfo) \
    /* colour 56 edColorCamposConFoco: edit field with focus */ \
    F(R, 39325, packed::Color, edColorCamposConFoco) \
    F(R, 39329, packed::Bytes<500>, Reserved39329) \
    /* bulk e-mail: resume point of the last run over the contacts (8-byte start date-time, then the */ \
    /* run's counters;) */ \
    F(R, 39829, TBulkMailResume, BulkMailContactsResume) \
    /* bulk e-mail: resume point of the last run over a text-file list */ \
    F(R, 39851, TBulkMailResume, BulkMailFileResume) \
    F(R, 39873, TFontSetting, edFontImp) /* general report font */ \
    /* bulk e-mail: message kind (rgTipoEmail: 0 one message to all, 1 one per recipient) */ \
    F(R, 39989, packed::U8, rgTipoEmail) \
    F(R, 39990, packed::U8, rgFichTxt) /* bulk e-mail: address source (rgFichTxt) */ \
    F(R, 39991, packed::Char, BulkMailSeparator) /* bulk e-mail: separator of the address file */ \
    F(R, 39992, packed::Bool, BulkMailIgnoreErrors) /* bulk e-mail: ignore transmission errors */ \
    F(R, 39993, packed::Bytes<20>, Reserved39993) \
    F(R, 40013, packed::U8, HistorySaved) /* history window: 255 once saved */ \
    F(R, 40014, packed::U16, HistoryInfoHeight) /* history window: information panel height */ \
    /* history window grid (with default columns captured at creation) */ \
    F(R, 40016, TGridColumnsLayout, HistoryGrid) \
    F(R, 40500, TFormPlacement, HistoryPlacement) /* history window */ \
    F(R, 40567, packed::U8, HistoryReport_rgTipoInforme) /* history report: rgTipoInforme (report kind) */ \
    /* history report: chbNotasAnchuraPag (notes as wide as the page) */ \
    F(R, 40568, packed::Bool, HistoryReport_chbNotasAnchuraPag) \
    F(R, 40569, packed::U8, HistoryPage) /* history window: active information page */ \
    F(R, 40570, packed::Bytes<497>, Reserved40570) \
    F(R, 41067, packed::U8, SmsPort) /* SMS: serial port index (0 = COM1 .. 7 = COM8) */ \
    F(R, 41068, packed::I32, SmsBaudRate) /* SMS: baud rate */ \
    F(R, 41072, packed::Str<10>, SmsPin) /* SMS: SIM PIN as typed */ \
    F(R, 41083, packed::Str<15>, SmsServiceCentre) /* SMS: service-centre number */ \
    F(R, 41099, packed::I32, SmsMaxCharacters) /* SMS: maximum characters per message */ \
    F(R, 41103, packed::Bytes<500>, Reserved41103) \
    F(R, 41603, packed::U8, WebSmsSaved) /* web SMS gateways window: 255 once saved */ \
    F(R, 41604, packed::U16, WebSmsInfoHeight) /* web SMS gateways window: information panel height */ \
    F(R, 41606, TGridColumnsLayout, WebSmsGrid) /* web SMS gateways grid */ \
    F(R, 42090, TFormPlacement, WebSmsPlacement) /* web SMS gateways window */ \
    F(R, 42157, packed::I32, WebSmsLastGateway) /* web SMS: last gateway used (BdWebsSms id) */ \
    F(R, 42161, packed::Bytes<500>, Reserved42161) \
    F(R, 42661, packed::U8, WebSmsBrowserSaved) /* web SMS browser window: 255 once saved */ \
    F(R, 42662, TFormPlacement, WebSmsBrowserPlacement) /* web SMS browser window */ \
    F(R, 42729, packed::Bytes<200>, Reserved42729) \
    F(R, 42929, packed::Path<255>, SmsLastFolder) /* SMS: last folder of message files */ \
    /* bulk e-mail: last file chosen for the message body */ \
    F(R, 43185, packed::Path<255>, BulkMailBodyFile) \
    F(R, 43441, packed::Bytes<494>, Reserved43441) \
    F(R, 43935, packed::I32, Reserved43935) \
    F(R, 43939, packed::Bytes<2340>, Reserved43939) \
    F(R, 46279, packed::Path<255>, ExchangeLastFolder) /* import, export and HTML export: last folder */ \
    F(R, 46535, packed::Bytes<256>, Reserved46535) \
    F(R, 46791, packed::U8, Reserved46791) \
    F(R, 46792, packed::Str<255>, Reserved46792) \
    F(R, 47048, packed::Bool, WallpaperEnabled) /* main window wallpaper enabled */ \
    F(R, 47049, packed::Path<255>, WallpaperFile) /* main window wallpaper picture file */ \
    /* wallpaper mode (the low byte is the wallpaper component's mode) */ \
    F(R, 47305, packed::I32, WallpaperMode) \
    F(R, 47309, packed::Bool, WallpaperTransparent) /* wallpaper transparent */ \
    F(R, 47310, packed::Bool, WallpaperZigzag) /* wallpaper zigzag */ \
    F(R, 47311, packed::Bool, WallpaperFitPicture) /* wallpaper fit picture size */ \
    F(R, 47312, packed::Bool, WallpaperGreyMapped) /* wallpaper grey mapped */ \
    F(R, 47313, packed::Bool, WallpaperAutoSizeTile) /* wallpaper auto-size tile */ \
    /* wallpaper picks a random picture of the picture's folder */ \
    F(R, 47314, packed::Bool, WallpaperRandomPicture) \
    F(R, 47315, packed::Bytes<500>, Reserved47315) \
    F(R, 47815, packed::Bool, chbSemanasEnFechas) /* add the week number to some dates */ \
    F(R, 47816, packed::Str<255>, ServerHost) /* remote server: host */ \
    F(R, 48072, packed::Str<15>, ServerAddress) /* remote server: IP address */ \
    F(R, 48088, packed::I32, ServerPort) /* remote server: port */ \
    F(R, 48092, packed::Str<15>, ServerUser) /* remote server: user */ \
    /* remote server: password, enciphered with the table-password key */ \
    F(R, 48108, packed::Str<15>, ServerPassword) \
    /* remote server: connection kind (0 local network, 6 Internet: the remote compression level used) */ \
    F(R, 48124, packed::U8, ServerConnectionKind) \
    F(R, 48125, packed::Bytes<4>, Reserved48125) \
    F(R, 48129, packed::U8, ServerDialogOption) /* remote server: connection dialog option */ \
    /* remote server: remember the data of the last connection */ \
    F(R, 48130, packed::Bool, ServerRememberConnection) \
    /* remote server: modules available when connected (clbFuncionesRed), entry m-1 for module m (1..6 */ \
    /* used) */ \
    F(R, 48131, packed::Bools<50>, clbFuncionesRed) \
    F(R, 48181, packed::Str<40>, edPoblacionDef) /* town of new contacts */ \
    F(R, 48222, packed::Str<30>, edProvinciaDef) /* province of new contacts */ \
    F(R, 48253, packed::Bool, chbOcultarBotoneraEdicion) /* 1 shows the edit toolbar of module windows */ \
    F(R, 48254, packed::Bytes<256>, Reserved48254) \
    /* date of the last start-up review of alarms and tasks in remote mode */ \
    F(R, 48510, packed::F64, LastRemoteStartupReview) \
    F(R, 48518, packed::Bool, chbMensajesRed) /* local-network messaging allowed */ \
    F(R, 48519, packed::Bool, chbMsgActivos) /* messages active (others can send to this user) */ \
    F(R, 48520, packed::Str<30>, edUsrRed) /* my name on the network */ \
    F(R, 48551, packed::Bool, chbVerUsr) /* show the network users window at start */ \
    F(R, 48552, packed::Bool, chbPresentarMsg) /* show messages when they arrive */ \
    F(R, 48553, packed::Bool, chbSonidoMsgRed) /* sound on arrival */ \
    F(R, 48554, packed::Path<255>, edSonidoMsgRed) /* sound file of arriving messages */ \
    F(R, 48810, packed::I32, edTimeoutMsgRed) /* seconds after which shown messages close (0 = never) */ \
    F(R, 48814, packed::I32, NetworkSendAttempts) /* network messages: maximum number of sending attempts */ \
    F(R, 48818, packed::U8, NetworkUsersSaved) /* network users window: 255 once saved */ \
    F(R, 48819, TGridColumnsLayout, NetworkUsersGrid) /* network users grid */ \
    F(R, 49303, TFormPlacement, NetworkUsersPlacement) /* network users window */ \
    F(R, 49370, packed::Bool, NetworkUsersFiltered) /* network users window: user list filtered */ \
    F(R, 49371, packed::Bytes<500>, Reserved49371) \
    F(R, 49871, packed::U8, ReceivedMessageSaved) /* received-message window: 255 once saved */ \
    F(R, 49872, TFormPlacement, ReceivedMessagePlacement) /* received-message window */ \
    /* received-message window: quoted-message panel height */ \
    F(R, 49939, packed::U16, ReceivedMessageQuoteHeight) \
    F(R, 49941, packed::Bytes<500>, Reserved49941) \
    F(R, 50441, packed::U8, MessagesSaved) /* messages window: 255 once saved */ \
    F(R, 50442, TGridColumnsLayout, MessagesGrid) /* messages window grid */ \
    F(R, 50926, TFormPlacement, MessagesPlacement) /* messages window */ \
    F(R, 50993, packed::U16, MessagesPanelHeight) /* messages window: message panel height */ \
    F(R, 50995, packed::U16, MessagesQuoteWidth) /* messages window: quoted-message panel width */ \
    F(R, 50997, packed::Bytes<1>, Reserved50997) \
    /* messages window: BtnFiltroLeidos filter button down (255) or up (0) */ \
    F(R, 50998, packed::U8, BtnFiltroLeidos) \
    /* messages window: BtnFiltroNoLeidos filter button down (255) or up (0) */ \
    F(R, 50999, packed::U8, BtnFiltroNoLeidos) \
    F(R, 51000, packed::Bytes<500>, Reserved51000) \
    /* last folder of saved and loaded network message files */ \
    F(R, 51500, packed::Path<255>, NetworkMessagesLastFolder) \
    F(R, 51756, packed::I32, edPuertoUDP) /* UDP port of network messages */ \
    F(R, 51760, packed::Bool, chbAvisarMsgNoEnviado) /* warn when a message could not be sent */ \
    /* keep the network users window visible when the program is minimised */ \
    F(R, 51761, packed::Bool, chbUsuariosRedTopMost) \
    F(R, 51762, packed::I32, UnreadNetworkMessages) /* number of unread network messages */ \
    /* keep the messages window visible when the program is minimised */ \
    F(R, 51766, packed::Bool, chbMensajesRedTopMost) \
    F(R, 51767, TFormPlacement, CalculatorPlacement) /* calculator window */ \
    F(R, 51834, packed::Bool, chbVerTabsInfo) /* show the names of the information pages */ \
    F(R, 51835, packed::Path<255>, IconsFolder) /* folder of group and event icons */ \
    F(R, 52091, packed::U8, EventTypesSaved) /* event types window: 255 once saved */ \
    F(R, 52092, TGridColumnsLayout, EventTypesGrid) /* event types grid */ \
    F(R, 52576, TFormPlacement, EventTypesPlacement) /* event types window */ \
    F(R, 52643, packed::Bytes<500>, Reserved52643) \
    F(R, 53143, TDocumentEditorBlock, DocumentEditor) /* document editor settings */ \
    F(R, 54521, TFormPlacement, DocumentEditorPlacement) /* document editor window */ \
    F(R, 54588, packed::I32, cbEventoAviso) /* event type of new alarms (BdEventosImg id, 0 none) */ \
    F(R, 54592, packed::I32, cbEventoCumple) /* event type of birthday and anniversary alarms */ \
    F(R, 54596, packed::F64, edHoraAviso) /* fixed time of new alarms (0 = none) */ \
    /* image viewer: last folder of loaded and saved pictures */ \
    F(R, 54604, packed::Path<255>, ImageViewerLastFolder) \
    F(R, 54860, packed::U8, NewsSaved) /* news window: 255 once saved */ \
    F(R, 54861, TGridColumnsLayout, NewsGrid) /* news grid */ \
    F(R, 55345, TFormPlacement, NewsPlacement) /* news window */ \
    F(R, 55412, packed::U16, NewsInfoHeight) /* news window: information panel height */ \
    F(R, 55414, packed::U8, NewsFilter) /* news window: filter */ \
    F(R, 55415, packed::U8, NewsReport_rgTipoInforme) /* news report: rgTipoInforme (report kind) */ \
    /* news report: chbNotasAnchuraPag (notes as wide as the page) */ \
    F(R, 55416, packed::Bool, NewsReport_chbNotasAnchuraPag) \
    F(R, 55417, packed::Bytes<500>, Reserved55417) \
    F(R, 55917, packed::Bool, chbNoticiasInicio) /* show the news at every start */ \
    /* show the news at the first connection to the server */ \
    F(R, 55918, packed::Bool, chbNoticiasInicioRed) \
    F(R, 55919, packed::Bool, chbBorrarMensajes) /* delete old network messages automatically */ \
    F(R, 55920, packed::I32, seDiasBorrarMensajes) /* age in days of the messages deleted */ \
    F(R, 55924, TImageViewerBlock, ImageViewer) /* image viewer settings */ \
    F(R, 56094, TImagePrintBlock, ImagePrint) /* image print dialog settings */ \
    F(R, 56206, TFormPlacement, NewsEditorPlacement) /* news editor */ \
    F(R, 56273, TFormPlacement, CardEditorPlacement) /* card editor */ \
    F(R, 56340, packed::Bytes<201>, Reserved56340) \
    F(R, 56541, TFormPlacement, TaskEditorPlacement) /* task editor */ \
    F(R, 56608, TFormPlacement, DiaryEditorPlacement) /* diary entry editor */ \
    F(R, 56675, TFormPlacement, HistoryEditorPlacement) /* history note editor */ \
    F(R, 56742, packed::Bytes<67>, Reserved56742) \
    F(R, 56809, TFormPlacement, ContactEditorPlacement) /* contact editor */ \
    F(R, 56876, TFormPlacement, AlarmEditorPlacement) /* alarm editor */ \
    F(R, 56943, TFormPlacement, CommunicatePlacement) /* communicate dialog */ \
    F(R, 57010, packed::Bool, chbMaximizarMemos) /* double click enlarges memo fields */ \
    F(R, 57011, packed::Bool, chbTextoUsrCabInformes) /* use the user's report header text */ \
    F(R, 57012, packed::Str<50>, edTextoUsrCabInformes) /* report header text */ \
    F(R, 57063, packed::Bool, chbTextoUsrPieInformes) /* use the user's report footer text */ \
    F(R, 57064, packed::Str<50>, edTextoUsrPieInformes) /* report footer text */ \
    F(R, 57115, packed::Path<255>, BulkMailAttachmentsFolder) /* bulk e-mail: last folder of attachments */ \
    /* cards and history notes: last folder of linked files */ \
    F(R, 57371, packed::Path<255>, LinkedFilesFolder) \
    /* warn at exit when the data are not stored enciphered */ \
    F(R, 57627, packed::Bool, chbAvisarDatosInseguros) \
    F(R, 57628, TFormPlacement, BulkMailPlacement) /* bulk e-mail window */ \
    F(R, 57695, TFormPlacement, GroupTreeEditorPlacement) /* group tree editor window */ \
    F(R, 57762, packed::Bool, chbContraerTreeViewGrupos) /* show group trees collapsed */ \
    /* postal code 0 left of the town, 1 right of the town, 2 left of the province, 3 right of the */ \
    /* province */ \
    F(R, 57763, packed::U8, rgCodPostal) \
    F(R, 57764, TFormPlacement, FinancialCalculatorPlacement) /* financial calculator window */ \
    F(R, 57831, packed::Bool, chbIconosGrupos) /* icons in group trees */ \
    /* switch the information page by the current record's content */ \
    F(R, 57832, packed::Bool, chbCambiarVentanaInfo) \
    F(R, 57833, packed::Bool, chbIconoGrupoPadre) /* groups without an icon show their parent's */ \
    F(R, 57834, packed::I32, edMinutosAvisoPlanner) /* duration of alarms in the planners, minutes (>= 1) */ \
    F(R, 57838, packed::I32, edMinutosTareaDef) /* default task duration, minutes (>= 1) */ \
    F(R, 57842, packed::F64, edHoraIniTrabajo) /* start of the working day */ \
    F(R, 57850, packed::F64, edHoraFinTrabajo) /* end of the working day */ \
    F(R, 57858, packed::I32, edDisplayUnitPlannerDiario) /* time slot of the day planner, minutes (1..60) */ \
    /* day planner settings (calendar window); holds at +6 and +14 the working-day start and end last */ \
    /* applied and at +35 the occupancy mode last applied */ \
    F(R, 57862, TPlannerBlock, DayPlanner) \
    F(R, 58395, TPlannerBlock, WeekPlanner) /* week planner settings (same layout as 57862) */ \
    F(R, 58928, TMonthPlannerBlock, MonthPlanner) /* month planner settings */ \
    F(R, 59435, packed::Bool, chbConfirmarEdTreeView) /* confirm changes to the structure of group trees */ \
    /* planner occupancy over 0 the whole day, 1 the working day */ \
    F(R, 59436, packed::U8, cbOcupacionPlanner) \
    F(R, 59437, packed::Bool, chbColorPrioridadPlannerItem) /* planner item captions coloured by priority */ \
    /* contacts window memo grid: contacts of a company (mContactos) */ \
    F(R, 59438, TGridColumnsLayout, ContactsMemo_mContactos) \
    /* contacts window memo grid: telephones (mTelefonos) */ \
    F(R, 59922, TGridColumnsLayout, ContactsMemo_mTelefonos) \
    /* contacts window memo grid: personal telephones (mTelefonosPers) */ \
    F(R, 60406, TGridColumnsLayout, ContactsMemo_mTelefonosPers) \
    F(R, 60890, TGridColumnsLayout, ContactsMemo_meMail) /* contacts window memo grid: e-mails (meMail) */ \
    /* contacts window memo grid: personal e-mails (meMailPers) */ \
    F(R, 61374, TGridColumnsLayout, ContactsMemo_meMailPers) \
    F(R, 61858, TGridColumnsLayout, ContactsMemo_mWeb) /* contacts window memo grid: web addresses (mWeb) */ \
    /* contacts window memo grid: personal web addresses (mWebPers) */ \
    F(R, 62342, TGridColumnsLayout, ContactsMemo_mWebPers) \
    /* contacts window memo grid: protected web pages (mPasswords) */ \
    F(R, 62826, TGridColumnsLayout, ContactsMemo_mPasswords) \
    /* contacts window memo grid: bank accounts (mBancos) */ \
    F(R, 63310, TGridColumnsLayout, ContactsMemo_mBancos) \
    F(R, 63794, TGridColumnsLayout, ContactEditorMemo_mContactos) /* contact editor memo grid: mContactos */ \
    F(R, 64278, TGridColumnsLayout, ContactEditorMemo_mTelefonos) /* contact editor memo grid: mTelefonos */ \
    /* contact editor memo grid: mTelefonosPers */ \
    F(R, 64762, TGridColumnsLayout, ContactEditorMemo_mTelefonosPers) \
    F(R, 65246, TGridColumnsLayout, ContactEditorMemo_meMail) /* contact editor memo grid: meMail */ \
    F(R, 65730, TGridColumnsLayout, ContactEditorMemo_meMailPers) /* contact editor memo grid: meMailPers */ \
    F(R, 66214, TGridColumnsLayout, ContactEditorMemo_mWeb) /* contact editor memo grid: mWeb */ \
    F(R, 66698, TGridColumnsLayout, ContactEditorMemo_mWebPers) /* contact editor memo grid: mWebPers */ \
    F(R, 67182, TGridColumnsLayout, ContactEditorMemo_mPasswords) /* contact editor memo grid: mPasswords */ \
    F(R, 67666, TGridColumnsLayout, ContactEditorMemo_mBancos) /* contact editor memo grid: mBancos */ \
    /* communicate dialog memo grid: mTelefonos */ \
    F(R, 68150, TGridColumnsLayout, CommunicateMemo_mTelefonos) \
    /* communicate dialog memo grid: mTelefonosPers */ \
    F(R, 68634, TGridColumnsLayout, CommunicateMemo_mTelefonosPers) \
    F(R, 69118, TGridColumnsLayout, CommunicateMemo_meMail) /* communicate dialog memo grid: meMail */ \
    /* communicate dialog memo grid: meMailPers */ \
    F(R, 69602, TGridColumnsLayout, CommunicateMemo_meMailPers) \
    F(R, 70086, TGridColumnsLayout, CommunicateMemo_mWeb) /* communicate dialog memo grid: mWeb */ \
    F(R, 70570, TGridColumnsLayout, CommunicateMemo_mWebPers) /* communicate dialog memo grid: mWebPers */ \
    /* communicate dialog memo grid: mContactos */ \
    F(R, 71054, TGridColumnsLayout, CommunicateMemo_mContactos) \
    /* communicate dialog memo grid: mPasswords */ \
    F(R, 71538, TGridColumnsLayout, CommunicateMemo_mPasswords) \
    F(R, 72022, packed::U8, WebPagesSaved) /* protected web pages window: 255 once saved */ \
    F(R, 72023, TFormPlacement, WebPagesPlacement) /* protected web pages window */ \
    F(R, 72090, packed::Bool, WebPagesOneRow) /* protected web pages window: controls on one row */ \
    F(R, 72091, packed::Bool, WebPagesButtonTexts) /* protected web pages window: buttons with text */ \
    F(R, 72092, packed::Bool, WebPagesTitle) /* protected web pages window: window with title */ \
    /* protected web pages window: visit the link automatically */ \
    F(R, 72093, packed::Bool, WebPagesVisitLink) \
    /* protected web pages window: copy the user when visiting */ \
    F(R, 72094, packed::Bool, WebPagesCopyUser) \
    F(R, 72095, packed::Bytes<498>, Reserved72095) \
    /* show the notice that the protected web pages are not protected */ \
    F(R, 72593, packed::Bool, ShowWebPagesNotice) \
    /* show the notice that confidential fields are not protected */ \
    F(R, 72594, packed::Bool, ShowConfidentialNotice) \
    /* type of new contacts (0 company, 1 professional, 2 private, 3 undetermined) */ \
    F(R, 72595, packed::U8, cbTipoContacto) \
    F(R, 72596, packed::U8, cbNombreContacto) /* name form of new contacts (0 composed, 1 simple) */ \
    F(R, 72597, packed::U8, cbOrdenNombreContacto) /* order of the composed name of new contacts (0..4) */ \
    F(R, 72598, packed::Bool, chbTabsInfoMultilinea) /* page names of information panels on several lines */ \
    /* sections of the contacts report by default (bits 0..17) */ \
    F(R, 72599, packed::Set32, clbParamInfDirecc) \
    F(R, 72603, TGridColumnsLayout, CardsMemoConfidential) /* cards window memo grid: confidential data */ \
    /* card editor memo grid: confidential data */ \
    F(R, 73087, TGridColumnsLayout, CardEditorMemoConfidential) \
    F(R, 73571, packed::U8, WholeHistorySaved) /* whole-history window: 255 once saved */ \
    F(R, 73572, packed::U16, WholeHistoryInfoHeight) /* whole-history window: information panel height */ \
    /* whole-history grid (with default columns captured at creation) */ \
    F(R, 73574, TGridColumnsLayout, WholeHistoryGrid) \
    F(R, 74058, TFormPlacement, WholeHistoryPlacement) /* whole-history window */ \
    F(R, 74125, packed::Bytes<2>, Reserved74125) \
    F(R, 74127, packed::U8, WholeHistoryPage) /* whole-history window: active information page */ \
    F(R, 74128, packed::Bytes<497>, Reserved74128) \
    F(R, 74625, packed::U8, HandheldSaved) /* handheld synchronisation: 255 once its options were saved */ \
    F(R, 74626, TFormPlacement, HandheldQuestionPlacement) /* handheld synchronisation question dialog */ \
    F(R, 74693, packed::Bytes<67>, Reserved74693) \
    /* handheld synchronisation: last synchronisation of contacts */ \
    F(R, 74760, packed::F64, HandheldLastContacts) \
    /* handheld synchronisation: last synchronisation of alarms */ \
    F(R, 74768, packed::F64, HandheldLastAlarms) \
    /* handheld synchronisation: last synchronisation of tasks */ \
    F(R, 74776, packed::F64, HandheldLastTasks) \
    F(R, 74784, packed::Bool, chbDirecciones) /* handheld synchronisation: chbDirecciones (contacts) */ \
    F(R, 74785, packed::Bool, chbAvisos) /* handheld synchronisation: chbAvisos (alarms) */ \
    F(R, 74786, packed::Bool, chbTareas) /* handheld synchronisation: chbTareas (tasks) */ \
    /* handheld synchronisation: rbRegMarcados (marked records only) */ \
    F(R, 74787, packed::Bool, rbRegMarcados) \
    /* handheld synchronisation: direction (0 rbPcPDA computer to handheld, 1 rbPDAPc handheld to */ \
    /* computer, 2 both ways) */ \
    F(R, 74788, packed::I32, HandheldDirection) \
    /* handheld synchronisation: rgConflicto (0 change the handheld, 1 change the computer, 2 ask) */ \
    F(R, 74792, packed::I32, rgConflicto) \
    /* handheld synchronisation: chbCrearRegistrosPDA (new records may be created on the handheld) */ \
    F(R, 74796, packed::Bool, chbCrearRegistrosPDA) \
    /* handheld synchronisation: chbCrearRegistrosPC (new records may be created on the computer) */ \
    F(R, 74797, packed::Bool, chbCrearRegistrosPC) \
    /* handheld synchronisation: chbSincDesdeUltimaVez (only records changed since the last */ \
    /* synchronisation) */ \
    F(R, 74798, packed::Bool, chbSincDesdeUltimaVez) \
    F(R, 74799, packed::Bytes<503>, Reserved74799) \
    F(R, 75302, packed::I32, Reserved75302) \
    /* layout store editor (TFormEditarConfig): its low byte sets the incremental filtering of the name */ \
    /* lookup luNombre when the editor is created (0 off); no dialog edits it */ \
    F(R, 75306, packed::I32, LayoutEditorFiltering) \
    F(R, 75310, packed::Bool, chbDibujarGradiente) /* toolbars drawn with a gradient */ \
    F(R, 75311, packed::Bool, Reserved75311) \
    /* last folder of PDF exports (documents, report previews, grids) */ \
    F(R, 75312, packed::Path<255>, PdfExportLastFolder) \
    F(R, 75568, packed::Bool, Reserved75568) \
    F(R, 75569, packed::U8, Reserved75569) \
    F(R, 75570, packed::Bool, chbFiltroGruposJerarquico) /* filtering by group includes all child groups */ \
    F(R, 75571, packed::I32, seDiasAntCalHoy) /* days before today shown by the today page (0..9999) */ \
    /* days after four weeks shown by the today page (0..9999) */ \
    F(R, 75575, packed::I32, seDiasDespuesCalHoy) \
    F(R, 75579, TFormPlacement, SpreadsheetPlacement) /* spreadsheet editor window */ \
    F(R, 75646, TSpreadsheetBlock, Spreadsheet) /* spreadsheet editor settings */ \
    F(R, 76154, packed::Path<255>, SpreadsheetLastFolder) /* spreadsheet editor: last folder */ \
    F(R, 76410, packed::Bool, chbBarraNavegacion) /* show the navigation bar */ \
    F(R, 76411, packed::Bool, chbBarraModulosAbiertos) /* show the open-modules bar */

struct TOptionRecord {
    VESORA_OPTION_RECORD_FIELDS(VESORA_PACKED_MEMBER, TOptionRecord)

    static constexpr std::size_t Size = 76412;
    // Offsets 0 to 1392: the head block, which a reset on an upgrade keeps.
    static constexpr std::size_t HeadSize = 1393;

    // The record's bytes, as the option file holds them.
    std::span<std::uint8_t, Size> Bytes() {
        return std::span<std::uint8_t, Size>(reinterpret_cast<std::uint8_t*>(this), Size);
    }
    std::span<const std::uint8_t, Size> Bytes() const {
        return std::span<const std::uint8_t, Size>(reinterpret_cast<const std::uint8_t*>(this), Size);
    }
};
VESORA_PACKED_RECORD_CHECK(TOptionRecord, 76412, VESORA_OPTION_RECORD_FIELDS);

// Version texts compare byte by byte as length-prefixed texts: a text that is
// a prefix of a longer one is smaller ("2012" is above "2.00", below "6.05").
int CompareVersionTexts(std::string_view a, std::string_view b);

}  // namespace vesora
