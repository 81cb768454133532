/*
 * Finds synonyms in MyThes dictionary files and replaces the word at the cursor with the one the
 * user picks. Each run of the command makes a new TThesaurus over the spell checker's folders and
 * then the system's, and the first complete pair of files found serves all its lookups. Text is
 * UTF-8 here and is converted to and from the file's encoding around each lookup. SynonymForWord
 * then fits the chosen entry to the word it replaces.
 */
#include "modules/notes/doc_thesaurus.h"

#include <mythes.hxx>
#include <sys/stat.h>

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "foundation/folders.h"
#include "foundation/message_boxes.h"
#include "foundation/spell_checker.h"
#include "modules/notes/doc_commands.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {
namespace {

// The stems of a French thesaurus's files, best first.
const char* const kFrenchStems[] = {"th_fr_FR_v2", "thes_fr", "th_fr_FR", "th_fr"};

// stat follows symbolic links, so a link to a regular file counts, while a folder or a missing
// path does not.
bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The byte length can change: "é" takes two bytes in UTF-8 and one in Latin-1, so Lookup measures
// the converted key and not the word.
std::string ToFile(const std::string& text, bool latin1) {
    return latin1 ? QString::fromUtf8(text).toLatin1().toStdString() : text;
}

// Returns a string of its own, which stays valid after the reader's entries are freed.
std::string FromFile(const char* text, bool latin1) {
    return latin1 ? QString::fromLatin1(text).toUtf8().toStdString() : std::string(text);
}

}  // namespace

TThesaurus::TThesaurus(std::vector<std::string> folders) : folders_(std::move(folders)) {}
TThesaurus::~TThesaurus() = default;

// The flag is set before the search, so a search that finds nothing is not repeated by this
// object. Folder order outranks stem order: any stem in the first folder wins over the best stem
// in the second.
void TThesaurus::Open() {
    if (opened_) return;
    opened_ = true;
    for (const std::string& folder : folders_) {
        if (folder.empty()) continue;
        for (const char* stem : kFrenchStems) {
            const std::string base = UtilSistema::JoinPath(folder, stem);
            // The index and the data file are needed together; a stem with only one of them is
            // passed over.
            if (!IsFile(base + ".idx") || !IsFile(base + ".dat")) continue;
            thesaurus_ = std::make_unique<MyThes>((base + ".idx").c_str(), (base + ".dat").c_str());
            const char* encoding = thesaurus_->get_th_encoding();
            const QString name = QString::fromLatin1(encoding ? encoding : "").toUpper();
            // With any other encoding name, or none, the file's bytes are taken as UTF-8
            // unchanged.
            latin1_ = name == "ISO8859-1" || name == "ISO-8859-1" || name == "ISO8859-15" || name == "ISO-8859-15";
            return;
        }
    }
}

bool TThesaurus::Available() {
    Open();
    return thesaurus_ != nullptr;
}

// Tries the word as written, then in lower case if that gave nothing: "Maison" at the start of a
// sentence is looked up again as "maison". A word already in lower case is looked up once. No
// thesaurus, an empty word and an unknown word all give an empty list.
std::vector<TMeaning> TThesaurus::Lookup(const std::string& word) {
    std::vector<TMeaning> meanings;
    if (!Available() || word.empty()) return meanings;
    const std::string lower = QString::fromUtf8(word).toLower().toUtf8().toStdString();
    for (const std::string& form : {word, lower}) {
        const std::string key = ToFile(form, latin1_);
        mentry* entries = nullptr;
        const int count = thesaurus_->Lookup(key.c_str(), static_cast<int>(key.size()), &entries);
        for (int i = 0; i < count; ++i) {
            TMeaning meaning;
            // The reader joins the meaning's kind to its first synonym; the
            // kind alone heads the synonyms, and a meaning without one has none.
            const std::string definition = entries[i].defn ? FromFile(entries[i].defn, latin1_) : "";
            // "(Nom) demeure" gives the heading "(Nom)". Text that does not begin with a bracket,
            // or never closes it, leaves the heading empty.
            const std::size_t close = definition.find(')');
            if (definition.rfind('(', 0) == 0 && close != std::string::npos)
                meaning.Definition = definition.substr(0, close + 1);
            for (int s = 0; s < entries[i].count; ++s)
                if (entries[i].psyns[s]) meaning.Synonyms.push_back(FromFile(entries[i].psyns[s], latin1_));
            meanings.push_back(std::move(meaning));
        }
        // The reader allocated the entries and must free them itself, with the same count; their
        // texts were copied above.
        if (entries) thesaurus_->CleanUpAfterLookup(&entries, count);
        if (!meanings.empty() || form == lower) break;
    }
    return meanings;
}

// Hands out the static list itself, so a change made by a caller holds for later searches.
std::vector<std::string>& ThesaurusSystemFolders() {
    static std::vector<std::string> folders{"/usr/share/mythes"};
    return folders;
}

// The checker's folders come first and so win in Open. They are copied, which leaves the checker's
// own list as it was; without a checker only the system folders remain.
std::vector<std::string> ThesaurusFolders() {
    std::vector<std::string> folders;
    if (TSpellChecker* checker = CurrentSpellChecker()) folders = checker->DictionaryFolders;
    folders.insert(folders.end(), ThesaurusSystemFolders().begin(), ThesaurusSystemFolders().end());
    return folders;
}

// For "Maison", "demeure (terme)" becomes "Demeure". A synonym that begins with a bracket is not
// cut, as nothing would be left. Only the first letter is raised, even if the replaced word is all
// capitals.
std::string SynonymForWord(const std::string& synonym, const std::string& word) {
    QString result = QString::fromUtf8(synonym);
    const qsizetype bracket = result.indexOf('(');
    if (bracket > 0) result.truncate(bracket);
    result = result.trimmed();
    const QString replaced = QString::fromUtf8(word);
    if (!result.isEmpty() && !replaced.isEmpty() && replaced[0].isUpper()) result[0] = result[0].toUpper();
    return result.toStdString();
}

TThesaurusCommand::TThesaurusCommand(QWidget* owner, QTextEdit* editor) : owner_(owner), editor_(editor) {
    AccThesaurus = MakeAction(owner, "AccThesaurus", "Dictionnaire des synonymes...");
    // The lambda holds this while the connection lasts as long as owner and the action, so the
    // command object must outlive any triggering of the action.
    QObject::connect(AccThesaurus, &QAction::triggered, owner, [this] { Run(); });
}

void TThesaurusCommand::Run() {
    if (editor_->isReadOnly()) return;
    TThesaurus thesaurus(ThesaurusFolders());
    if (!thesaurus.Available()) {
        Avisos::ShowMessageBox("", "Aucun dictionnaire des synonymes n'est installé.", Avisos::mkWarning);
        return;
    }
    QTextCursor cursor = editor_->textCursor();
    // This cursor is a copy: selecting the word here does not move the selection the user sees,
    // and cancelling leaves it alone.
    if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
    const std::string word = cursor.selectedText().trimmed().toStdString();
    if (word.empty()) {
        Avisos::ShowMessageBox("", "Placez le curseur sur un mot.", Avisos::mkInformation);
        return;
    }
    const std::vector<TMeaning> meanings = thesaurus.Lookup(word);
    if (meanings.empty()) {
        Avisos::ShowMessageBox("", "Aucun synonyme trouvé pour \"" + word + "\".", Avisos::mkInformation);
        return;
    }

    QDialog dialog(owner_);
    dialog.setObjectName("DlgSynonymes");
    dialog.setWindowTitle("Dictionnaire des synonymes");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString("Synonymes de \"%1\":").arg(QString::fromStdString(word)), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName("ListeSynonymes");
    layout->addWidget(list);
    // Each meaning's kind heads its synonyms and cannot be chosen.
    for (const TMeaning& meaning : meanings) {
        if (!meaning.Definition.empty()) {
            auto* head = new QListWidgetItem(QString::fromStdString(meaning.Definition), list);
            QFont bold = head->font();
            bold.setBold(true);
            head->setFont(bold);
            head->setFlags(Qt::NoItemFlags);
        }
        for (const std::string& synonym : meaning.Synonyms) {
            auto* item = new QListWidgetItem("    " + QString::fromStdString(synonym), list);
            // The label is indented for show, so the bare synonym is kept as data. Headings have
            // no such data, and chosen returns an empty text for them.
            item->setData(Qt::UserRole, QString::fromStdString(synonym));
        }
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* replace = buttons->addButton("&Remplacer", QDialogButtonBox::AcceptRole);
    buttons->addButton("&Annuler", QDialogButtonBox::RejectRole);
    replace->setObjectName("BtnRemplacer");
    layout->addWidget(buttons);
    const auto chosen = [list] {
        QListWidgetItem* item = list->currentItem();
        // A list can have a current item that is not selected, so both are checked.
        return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
    };
    replace->setEnabled(false);
    QObject::connect(list, &QListWidget::itemSelectionChanged, &dialog,
                     [replace, chosen] { replace->setEnabled(!chosen().isEmpty()); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&dialog, chosen] {
        if (!chosen().isEmpty()) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The choice is checked again because accepting alone does not prove that a synonym is
    // selected. The list can still be read here, as the dialog lives until Run returns.
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || chosen().isEmpty()) return;
    // insertText replaces the cursor's selection, and setTextCursor then places the editor's
    // cursor after the new word.
    cursor.insertText(QString::fromStdString(SynonymForWord(chosen().toStdString(), word)));
    editor_->setTextCursor(cursor);
}

}  // namespace vesora::notes
