// The option file: defaults, load, atomic save and the password token.
#include "foundation/options/option_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/cipher_envelope.h"
#include "foundation/folders.h"
#include "foundation/program_identity.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/streams.h"
#include "platform/os/utf8_text.h"
#include "foundation/options/data_folders.h"

namespace vesora {
namespace {

// Keeps one fixed-size option record in memory in step with its file on disk. A load reads the
// file's bytes straight over the record, falls back to defaults when the file is missing,
// unreadable or too old, then counts the start and raises the version text. The resets rebuild the
// record from the defaults, set loaded_ and save, in that order, because SaveOptions does nothing
// until loaded_ is set. The access password sits in the same record as an encrypted token at a
// drawn place; storing one changes memory only, so a save must follow.
constexpr char kReadErrorMessage[] =
    "Démarrage du fichier de configuration sur une erreur lors de la lecture.";
constexpr char kUpgradeNotice[] =
    "Démarrage du fichier de configuration pour la mise à niveau de cette version.";

// Records older than this are reset whole; older than kKeepHeadBelow, all
// but their head block.
constexpr std::string_view kResetAllBelow = "2.00";
// Both limits are tested only when the file's size differs from the record's and StartCount is
// above zero. "1.90" is then reset whole, "5.10" keeps its head block, and "6.05" keeps all the
// bytes that were read.
constexpr std::string_view kKeepHeadBelow = "6.05";

constexpr char kBaseFontName[] = "Microsoft Sans Serif";
constexpr std::int32_t kBaseFontSize = 8;
constexpr std::uint32_t kBlack = 0x000000;
// The blue byte is the high one, so colours read 0xBBGGRR; a value written as 0xRRGGBB would swap
// red and blue.
constexpr std::uint32_t kNavy = 0x800000;
constexpr std::uint8_t kDefaultCharset = 1;
constexpr std::size_t kUserNameLength = 30;

// The row order is a contract: CurrencyRowOfLanguage returns these indexes and kEuroRow points at
// the euro, so a row inserted in the middle means renumbering both. The last column is units for
// one euro: 100 euros make 655.957 Francs.
constexpr std::array<TCurrencyRow, 13> kCurrencies = {{
    {"Shillings", "Che", 2, 13.7603},
    {"Écus", "Es", 0, 200.482},
    {"Euros", "€", 2, 1},
    {"Florins", "Fl", 2, 2.20371},
    {"Francs", "Fr", 2, 6.55957},
    {"Francs Belges", "Frb", 2, 40.3399},
    {"Francs Luxembourg", "Frl", 2, 40.3399},
    {"Livres Irlandaises", "Lib", 2, 0.787564},
    {"Lires", "L", 0, 1936.27},
    {"Marc", "DM", 2, 1.95583},
    {"Marc Finlandais", "FM", 2, 5.94573},
    {"Pesetas", "Pts", 0, 166.386},
    {"Drachmes Grecs", "Δρχ", 0, 340.75},
}};
constexpr int kEuroRow = 2;

// A counter that stops at its largest value instead of wrapping.
void Increment(packed::I32& counter) {
    const std::int32_t value = counter;
    // The test comes before the addition because signed overflow is undefined; 2147483647 stays as
    // it is.
    if (value < std::numeric_limits<std::int32_t>::max()) counter = value + 1;
}

// Defaults that are paths may not fit their field (a very deep home folder):
// such a default stays empty rather than naming another folder.
template <std::size_t N>
void SetDefaultPath(packed::Path<N>& field, const std::string& path) {
    // A path of exactly N bytes still fits. A longer one leaves the field untouched, so it ends up
    // empty only because SetOptionDefaults zeroes the record first.
    if (path.size() <= N) field.Set(path);
}

void SetFont(TFontSetting& font, std::int32_t size, std::uint8_t style, std::uint32_t colour) {
    font.Name.Set(kBaseFontName);
    font.Size = size;
    font.Style = style;
    font.Color = colour;
    font.Charset = kDefaultCharset;
}

// The error number is a parameter, not read from errno here, because cleanup done before the call,
// such as unlink, may overwrite errno.
[[noreturn]] void RaiseFileError(bool creating, const std::string& path, int error) {
    const std::string reason = std::strerror(error);
    if (creating) throw EFCreateError("Impossible de créer le fichier \"" + path + "\". " + reason);
    throw EWriteError("Impossible d'écrire le fichier \"" + path + "\". " + reason);
}

// Writes bytes to path through a temporary file of the same folder, flushed
// and renamed over path: path holds either its old bytes or all the new ones.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    // mkstemp replaces the six X characters in place, so this string then holds the real name that
    // the rename and the unlink need.
    std::string temporary = path + ".XXXXXX";
    // mkstemp creates the file for its owner only.
    const int fd = mkstemp(temporary.data());
    // No temporary file exists yet at this point, so there is nothing to remove and the old file
    // is untouched.
    if (fd < 0) RaiseFileError(true, path, errno);
    int error = 0;
    std::size_t written = 0;
    // A write may take only part of the bytes, so the loop goes on from what was accepted. An
    // interrupted call (EINTR) leaves both variables unchanged and is tried again; a result of
    // zero becomes EIO, which keeps the loop from spinning for ever.
    while (written < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    // The data must be on disk before the rename. Otherwise a crash could leave path naming a file
    // whose contents never arrived.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Runs after a failure too, so the descriptor is not leaked, but an earlier error is kept as
    // the one to report.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    // One exit for write, flush, close and rename failures: the temporary file goes away and path
    // still holds its old bytes.
    if (error != 0) {
        ::unlink(temporary.c_str());
        RaiseFileError(false, path, error);
    }
    // The rename reaches the disk with its folder.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // "/a/b.dat" gives the folder "/a/"; a bare "b.dat" finds no slash, npos + 1 wraps to 0, and
    // the empty result means the current folder. Failures here are ignored because the new file is
    // already in place.
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

// The view points at a constant with static lifetime, so callers may keep it.
std::span<const TCurrencyRow> CurrencyTable() {
    return kCurrencies;
}

// Maps a Windows language identifier to a row of kCurrencies: 1036 gives row 4, the Francs.
// Several identifiers may share a row, as 2060 and 2067 do. The euro row is not returned for any
// language, and -1 means there is no national currency to pair with the euro.
int CurrencyRowOfLanguage(std::uint32_t languageId) {
    switch (languageId) {
        case 3079:
            return 0;
        case 2070:
            return 1;
        case 1043:
            return 3;
        case 1036:
            return 4;
        case 2060:
        case 2067:
            return 5;
        case 5132:
            return 6;
        case 6153:
            return 7;
        case 1040:
            return 8;
        case 1031:
            return 9;
        case 1035:
            return 10;
        case 1034:
        case 3082:
            return 11;
        case 1032:
            return 12;
        default:
            return -1;
    }
}

// The key is rebuilt on each call from 12 characters of the source text, starting at index 3.
// Changing the slice, the source or the cipher key changes the result, and tokens already saved in
// option files would no longer match it.
std::string GetPasswordKey() {
    return Seguridad::Encripta(settings::kPasswordKeySource.substr(3, 12), settings::kTableKeyCipherKey);
}

// A separate key, from another source and slice, for the token copy that SaveOptions keeps in
// passwordCache_. That copy is held in memory and not written to the option file here.
std::string GetCacheKey() {
    return Seguridad::Encripta(settings::kCacheKeySource.substr(5, 10), settings::kTableKeyCipherKey);
}

// Touches no file: the record is filled from disk only once LoadOptions is called.
TOptionStore::TOptionStore(TOptionRecord& record, std::string path, TOptionEnvironment& environment,
                           Avisos::TMessageBoxes& boxes)
    : record_(record), path_(std::move(path)), environment_(environment), boxes_(boxes) {}

// ---- Load and save ----------------------------------------------------------------------------------------

bool TOptionStore::LoadOptions() {
    bool upgraded = false;
    // The form colours always come from the defaults, never from the file.
    const TColors51 defaultColours = record_.FormColors;

    struct stat st;
    // lstat looks at a link itself, so a link whose target is gone counts as present and fails
    // later, in ReadFile. Errors other than these two, such as a denied folder, also count as
    // present.
    const bool missing = ::lstat(path_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    if (missing) {
        ResetOptions();
    } else {
        try {
            if (!ReadFile()) {
                // A record of another size: the defaults, with the file's bytes
                // over their start; old records are reset.
                if (record_.StartCount > 0 &&
                    CompareVersionTexts(record_.VersionText.Get(), kResetAllBelow) < 0) {
                    ResetOptionsForUpgrade();
                } else if (record_.StartCount > 0 &&
                           CompareVersionTexts(record_.VersionText.Get(), kKeepHeadBelow) < 0) {
                    ResetOptionsKeepingHead();
                } else {
                    // Reached by a record recent enough to keep, or one with no counted start.
                    // loaded_ has to be set first or SaveOptions would return at once. The rewrite
                    // gives the file the full record size, so the next load takes the plain path.
                    loaded_ = true;
                    SaveOptions();
                }
            }
        } catch (const std::exception&) {
            // Also catches a failed save from the upgrade branches above. The ResetOptions that
            // follows saves again, outside the try, so a second write failure leaves LoadOptions
            // as an exception.
            boxes_.ShowMessageBox(Versiones::GetProgramTitle(), kReadErrorMessage, Avisos::mkError);
            ResetOptions();
        }
    }

    // The clock is read once so that date and time belong together even around midnight. The whole
    // part is the day and the fraction the time: 45000.75 splits into 45000 and 0.75, which is
    // 18:00. The counters and dates set from here on stay in memory until a later SaveOptions.
    const TDateTime now = environment_.Now();
    const TDateTime today = std::floor(now);
    Increment(record_.StartCount);
    // Counts days with at least one start: a second start on the same day leaves it alone. It must
    // run before LastStartDate is overwritten.
    if (today != record_.LastStartDate) Increment(record_.DaysOfUse);
    record_.LastStartDate = today;
    record_.LastStartTime = now - today;

    const std::string programVersion = Versiones::GetVersionText().substr(0, 4);
    // A reset record holds "0.00" and so is raised here as well. A record from a newer program
    // keeps its version text. Setting DaysOfUse to 1 overrides the increment above, so the days
    // are counted afresh for each version.
    if (CompareVersionTexts(record_.VersionText.Get(), programVersion) < 0) {
        upgraded = record_.StartCount > 0;
        record_.VersionText.Set(programVersion);
        record_.DaysOfUse = 1;
    }

    // Puts back the copy taken on entry, since both the file's bytes and the resets overwrite
    // these colours.
    record_.FormColors = defaultColours;
    // Needed for the path where ReadFile found a whole record; the other paths have set it
    // already.
    loaded_ = true;
    return upgraded;
}

// Reads the file over the record. True when it held exactly one record; false
// when it held another size, then laid over the defaults. Raises when the file
// cannot be read.
bool TOptionStore::ReadFile() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Impossible d'ouvrir le fichier \"" + path_ + "\". " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) throw EReadError(std::string("Erreur de lecture du fichier. ") + std::strerror(errno));
    // The descriptor is checked, not the path, so the answer concerns the very file that is read
    // below.
    if (!S_ISREG(st.st_mode)) throw EReadError("Erreur de lecture du fichier : ce n'est pas un fichier.");

    // The bytes go to a local buffer first. Every exception is raised before the record is
    // touched, so a failed read leaves it as it was.
    std::array<std::uint8_t, TOptionRecord::Size> bytes;
    // A longer file is cut to the record size and an empty one gives 0, which skips the loop.
    const std::size_t wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), bytes.size());
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, bytes.data() + got, wanted - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError(std::string("Erreur de lecture du fichier. ") + std::strerror(errno));
        // End of file before the size reported by fstat means the file shrank during the read.
        if (n == 0) throw EReadError("Erreur de lecture du fichier");
        got += static_cast<std::size_t>(n);
    }
    const bool whole = static_cast<std::uint64_t>(st.st_size) == TOptionRecord::Size;
    // The defaults go in before the copy, so the fields past the end of a short file have usable
    // values. After the copy they would wipe what was read.
    if (!whole) SetOptionDefaults();
    std::copy_n(bytes.begin(), got, record_.Bytes().begin());
    return whole;
}

void TOptionStore::SaveOptions() {
    // Before a load or reset the record does not yet hold the user's options, and saving it would
    // replace their file.
    if (!loaded_) return;
    WriteFileAtomically(path_, record_.Bytes());
    // Reached only when the write succeeded, since a failure throws; the cache thus follows the
    // token that is on disk.
    passwordCache_ = Seguridad::Encripta(ReadStoredPasswordToken(), GetCacheKey());
}

// ---- Resets -----------------------------------------------------------------------------------------------

void TOptionStore::ResetOptions() {
    SetOptionDefaults();
    loaded_ = true;
    SaveOptions();
}

void TOptionStore::ResetOptionsForUpgrade() {
    // The save comes before the notice, so the new file is already written while the message box
    // is shown.
    ResetOptions();
    ShowUpgradeNotice();
}

void TOptionStore::ResetOptionsKeepingHead() {
    std::array<std::uint8_t, TOptionRecord::HeadSize> head;
    // The head is copied out because SetOptionDefaults zeroes the whole record and writes a
    // default head; it is laid back over that one before the save.
    std::copy_n(record_.Bytes().begin(), head.size(), head.begin());
    SetOptionDefaults();
    std::copy(head.begin(), head.end(), record_.Bytes().begin());
    loaded_ = true;
    SaveOptions();
    ShowUpgradeNotice();
}

void TOptionStore::ShowUpgradeNotice() {
    boxes_.ShowMessageBox(Versiones::GetProgramTitle(), kUpgradeNotice, Avisos::mkWarning);
}

// ---- Defaults ---------------------------------------------------------------------------------------------

void TOptionStore::SetOptionDefaults() {
    // The steps below rely on this fill: SetFieldDefaults writes only non-zero values, and
    // SetDefaultPath skips paths that are too long.
    std::ranges::fill(record_.Bytes(), std::uint8_t{0});
    SetFieldDefaults();
    SetCurrencyDefaults();
    SetHeadDefaults();
    SetAppearanceDefaults(akAll);
}

// Every field whose default is not zero, outside the head block, the currency
// and the appearance.
void TOptionStore::SetFieldDefaults() {
    TOptionRecord& r = record_;
    // The comparisons with this width are strict: at 800 the toolbars wrap, but bold grids and
    // multi-line tabs stay off; at 1024 all three are on.
    const int monitor = environment_.ActiveMonitorWidth();

    r.rgInicioReloj = 1;
    r.chbBotonera = true;
    r.chbBarraEstado = true;
    r.cbPosBotonera = 1;
    r.chbShowHint = true;
    SetDefaultPath(r.edDirBackup, UtilSistema::HomeFolder());
    r.chbAvisarBackup = true;
    r.seDiasBackup = 10;
    r.clbVentanasIni[0] = true;
    r.chbVentanasMaxi = true;
    r.chbPosicionVentanas = true;
    r.chbParamVentanas = true;
    r.chbAvisarReordenar = true;
    r.chbBarraTareas = true;
    r.ClockPlacement.Face = 2;
    r.chbGridsBold = monitor > 800;
    r.chbAvisarSoloPrimeraEjec = true;
    r.seDiasTareasPend = 3;
    r.seDiasAvisos = 3;
    SetDefaultPath(r.edDirSonido, Comun::SystemSoundFolder());
    // Times of day are fractions of a day, so 7.0 / 24 is 07:00; the working hours below run from
    // 08:00 to 18:00 in the same way. The 7.0 matters, as 7 / 24 would be integer division and
    // give 0.
    r.edHoraAvisoCumple = 7.0 / 24;
    r.cbPrioridadAvisoCumple = 1;
    r.chbSonidoAvisoDef = true;
    r.rgModoDatosCal = 2;
    r.CalendarQuarterView = true;
    r.Reserved21784 = 3;
    SetDefaultPath(r.edDirFotos, UtilSistema::ExpandFileName("./"));
    for (packed::Bool& shown : r.clbBotones)
        shown = true;
    r.chbSonidoAvisoCumple = true;
    r.cbPrioridadAvisoDef = 1;
    r.Reserved22433.fill(1);
    r.chbWrapToolBars = monitor > 640;
    SetDefaultPath(r.DataFolder, Comun::GetDefaultDataDirectory());
    r.chbConfirmarBorrar = true;
    r.rgTipoEmail = 1;
    r.BulkMailSeparator = ';';
    r.SmsBaudRate = 9600;
    r.SmsMaxCharacters = 155;
    r.Reserved43935 = 500;
    r.chbSemanasEnFechas = true;
    r.ServerPort = 12005;
    for (packed::Bool& available : r.clbFuncionesRed)
        available = true;
    r.chbOcultarBotoneraEdicion = true;
    r.chbMsgActivos = true;
    r.edUsrRed.Set(CutUtf8(UtilSistema::QueryUserName(), kUserNameLength));
    r.chbVerUsr = true;
    r.chbPresentarMsg = true;
    r.chbSonidoMsgRed = true;
    r.NetworkSendAttempts = 3;
    r.edPuertoUDP = 8090;
    r.chbAvisarMsgNoEnviado = true;
    r.chbUsuariosRedTopMost = true;
    r.chbVerTabsInfo = true;
    SetDefaultPath(r.IconsFolder, UtilSistema::JoinPath(UtilSistema::GetProgramFolder(), "Icons"));

    TDocumentEditorBlock& editor = r.DocumentEditor;
    for (TToolbarEntry& toolbar : editor.Toolbars)
        toolbar.Visible = true;
    editor.ShowGridLines = true;
    editor.ShowRulers = true;
    editor.LayoutMode = 3;
    editor.Centimetres = true;
    editor.RecoveryInterval = 300000;

    r.seDiasBorrarMensajes = 365;
    r.chbMaximizarMemos = true;
    r.chbAvisarDatosInseguros = true;
    r.rgCodPostal = 3;
    r.chbIconosGrupos = true;
    r.chbCambiarVentanaInfo = true;
    r.chbIconoGrupoPadre = true;
    r.edMinutosAvisoPlanner = 1;
    r.edMinutosTareaDef = 60;
    r.edHoraIniTrabajo = 8.0 / 24;
    r.edHoraFinTrabajo = 18.0 / 24;
    r.edDisplayUnitPlannerDiario = 30;
    r.chbColorPrioridadPlannerItem = true;
    r.ShowWebPagesNotice = true;
    r.ShowConfidentialNotice = true;
    r.cbTipoContacto = 2;
    r.chbTabsInfoMultilinea = monitor > 800;
    // One bit for each list entry: 0, 1 and 16 are ticked, which makes 0x10003.
    r.clbParamInfDirecc = (1u << 0) | (1u << 1) | (1u << 16);
    r.HandheldSaved = 255;
    r.chbDirecciones = true;
    r.chbAvisos = true;
    r.chbTareas = true;
    r.HandheldDirection = 2;
    r.rgConflicto = 2;
    r.chbCrearRegistrosPDA = true;
    r.chbCrearRegistrosPC = true;
    r.chbSincDesdeUltimaVez = true;
    r.Reserved75302 = 1;
    r.chbDibujarGradiente = true;
    r.Reserved75311 = true;
    r.Reserved75568 = true;
    r.Reserved75569 = 4;
    r.chbFiltroGruposJerarquico = true;
    r.seDiasAntCalHoy = 28;
    r.chbBarraNavegacion = true;
    r.chbBarraModulosAbiertos = true;
}

void TOptionStore::SetHeadDefaults() {
    // Clears the head by itself, so the result does not depend on the record having been zeroed
    // before.
    std::fill_n(record_.Bytes().begin(), TOptionRecord::HeadSize, std::uint8_t{0});
    // Lower than any real program version, so LoadOptions replaces it on the same start.
    record_.VersionText.Set("0.00");
    record_.clbPasswordFunciones[5] = true;  // the diary
    record_.edMinutosClavePasswords = 10;
    record_.edMinutosClaveCampos = 10;
    // One drawn byte, repeated 50 times and encrypted, fills the area in which StorePassword later
    // places a token.
    const auto filler = static_cast<char>(environment_.Random(256));
    record_.PasswordFiller.SetBytes(Seguridad::Encripta(std::string(50, filler), GetPasswordKey()));
}

void TOptionStore::SetCurrencyDefaults() {
    TOptionRecord& r = record_;
    const int row = CurrencyRowOfLanguage(environment_.UserLanguageId());
    if (row < 0) {
        // No former national currency to convert: the euro alone, as the
        // program's French formats show money.
        r.chbDivisa = false;
        r.cbNombreMoneda.Set(kCurrencies[kEuroRow].Name);
        r.cbNombreDivisa.Set("");
        r.edIdentDivisa.Set("");
        r.cbNumDecimales = 0;
        // One, not the zero left by the fill, so that converting with it leaves an amount
        // unchanged.
        r.edFactorDivisa = 1.0;
        return;
    }
    const TCurrencyRow& currency = kCurrencies[static_cast<std::size_t>(row)];
    const TCurrencyRow& euro = kCurrencies[kEuroRow];
    r.chbDivisa = true;
    // The system's currency symbol decides which of the two is the main currency. The factor is
    // always units of the second currency for one of the main. For language 1036 with "€", Euros
    // are main and Francs second, at 6.55957.
    if (environment_.CurrencySymbol() == euro.Symbol) {
        r.cbNombreMoneda.Set(euro.Name);
        r.cbNombreDivisa.Set(currency.Name);
        r.edIdentDivisa.Set(currency.Symbol);
        r.cbNumDecimales = currency.Decimals;
        r.edFactorDivisa = currency.UnitsPerEuro;
    } else {
        r.cbNombreMoneda.Set(currency.Name);
        r.cbNombreDivisa.Set(euro.Name);
        r.edIdentDivisa.Set(euro.Symbol);
        r.cbNumDecimales = euro.Decimals;
        // The opposite direction, hence the inverse: with Francs as main currency, one franc is 1
        // / 6.55957, about 0.15245 euro. The decimals are again those of the second currency, here
        // the euro.
        r.edFactorDivisa = 1.0 / currency.UnitsPerEuro;
    }
}

// Lets one group be reset while the others keep their values; a kind that matches none of the
// tests changes nothing. The result is not saved here.
void TOptionStore::SetAppearanceDefaults(std::uint8_t kind) {
    if (kind == akAll || kind == akFonts) SetFontDefaults();
    if (kind == akAll || kind == akColours) SetColourDefaults();
    if (kind == akAll || kind == akWallpaper) SetWallpaperDefaults();
}

void TOptionStore::SetFontDefaults() {
    TOptionRecord& r = record_;
    // Only the two navy fonts depend on the width: they are bold above 800 and plain at 800 or
    // less.
    const bool wide = environment_.ActiveMonitorWidth() > 800;
    SetFont(r.edFontForms, kBaseFontSize, 0, kBlack);
    SetFont(r.edFontGrids, kBaseFontSize, 0, kBlack);
    SetFont(r.edFontImp, kBaseFontSize, 0, kBlack);
    SetFont(r.edFontEdicion, kBaseFontSize, fsBold, kBlack);
    SetFont(r.edFontEdicionMemo, kBaseFontSize + 1, fsBold, kBlack);
    SetFont(r.edFontInfo, kBaseFontSize + 1, wide ? fsBold : 0, kNavy);
    SetFont(r.edFontListaGrupos, kBaseFontSize, wide ? fsBold : 0, kNavy);
    SetFont(r.edFontMemoImp, kBaseFontSize + 2, 0, kBlack);
}

void TOptionStore::SetColourDefaults() {
    TOptionRecord& r = record_;
    // Entries 0 to 6 are the only ones written, so a colours-only reset leaves any later entry as
    // it was. During LoadOptions these values give way to the copy taken on entry.
    r.FormColors[0] = 0;
    for (int module = 1; module <= 6; ++module)
        r.FormColors[static_cast<std::size_t>(module)] = 0xF4F4F4;
    r.edColorTextoResaltado = kNavy;
    r.edColorGrids = 0xFFFFFF;
    r.edColorEspecialGrids = 0xF7F0F4;
    r.edColorListaGrupos = 0xFFFFFF;
    r.edColorControlesInfo = 0xFFFFFF;
    r.edColorCamposConFoco = 0xFFFFE0;
}

void TOptionStore::SetWallpaperDefaults() {
    TOptionRecord& r = record_;
    r.WallpaperEnabled = true;
    r.WallpaperFile.Set("");
    r.WallpaperMode = 1;
    // The false and empty values are written out because this method can run alone, through
    // akWallpaper, on a record that was not zeroed first.
    r.WallpaperTransparent = false;
    r.WallpaperZigzag = true;
    r.WallpaperFitPicture = true;
    r.WallpaperGreyMapped = false;
    r.WallpaperAutoSizeTile = false;
    r.WallpaperRandomPicture = false;
    r.Reserved46791 = 0;
    r.Reserved46792 = packed::Str<255>{};
}

// ---- Access password --------------------------------------------------------------------------------------

void TOptionStore::StorePassword(std::string_view password) {
    const std::string key = GetPasswordKey();
    const std::string token = Seguridad::Encripta(password, key);
    // Checked before the record changes, so a refused password leaves the old one in force. The
    // limit also matters below: the length is stored in one byte, and the room left in the filler
    // is an unsigned subtraction.
    if (token.size() > kMaxTokenLength) throw Exception("Le mot de passe est trop long.");

    // The filler must be renewed before the token is copied in, since the token lies inside it and
    // would be overwritten the other way round.
    record_.PasswordFiller.SetBytes(Seguridad::Encripta(std::string(50, '*'), key));
    // The place is drawn from 2..18 and kept low enough that the token ends
    // inside the filler.
    const std::size_t highest = std::min<std::size_t>(18, kFillerEnd - kTokenPlaceOffset - token.size());
    // With highest at 18 the draw has 17 outcomes, 0 to 16, which gives places 2 to 18. A long
    // token that lowers highest to 10 leaves places 2 to 10.
    const std::size_t place = 2 + environment_.Random(static_cast<std::uint32_t>(highest - 1));
    const auto bytes = record_.Bytes();
    // The place is counted from this very byte: with 5 stored here, the token begins five bytes
    // further on. ReadStoredPasswordToken does the same sum, so the two methods must change
    // together.
    bytes[kTokenPlaceOffset] = static_cast<std::uint8_t>(place);
    bytes[kTokenLengthOffset] = static_cast<std::uint8_t>(token.size());
    std::copy(token.begin(), token.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(kTokenPlaceOffset + place));
    // Set last, once place, length and token are all in the record. Neither the file nor
    // passwordCache_ changes until SaveOptions runs.
    record_.PasswordStored = true;
}

std::string TOptionStore::ReadStoredPasswordToken() const {
    // No stored password gives an empty string; otherwise the result is the token still encrypted,
    // not the password.
    if (!record_.PasswordStored) return {};
    const auto bytes = record_.Bytes();
    const std::size_t start = kTokenPlaceOffset + bytes[kTokenPlaceOffset];
    // The length is passed explicitly, so a zero byte inside the token does not cut it short.
    return std::string(reinterpret_cast<const char*>(bytes.data()) + start, bytes[kTokenLengthOffset]);
}

}  // namespace vesora
