// The door to the user's guide (help_viewer.h).
#include "shell/help/help_viewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>

#include "foundation/folders.h"
#include "foundation/forms/base_form.h"
#include "foundation/message_boxes.h"
#include "shell/help/help_window.h"

namespace vesora::help {

std::string DefaultHelpFolder() {
    return UtilSistema::JoinPath(UtilSistema::GetProgramFolder(), UtilSistema::GetProgramFileName(false) + "_aide");
}

int HelpTopicOf(const QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (const int named = widget->property("HelpContext").toInt(); named > 0) return named;
        if (const auto* form = qobject_cast<const tFormBase*>(widget); form != nullptr && form->HelpContext > 0)
            return form->HelpContext;
    }
    return 0;
}

THelpViewer::THelpViewer(std::string folder, QObject* parent) : QObject(parent), Folder(std::move(folder)) {}

THelpViewer::~THelpViewer() { Close(); }

// A modal dialog blocks every window but its own: the help asked for while
// one runs must be a window of that dialog to be read and used meanwhile.
THelpWindow* THelpViewer::Ready() {
    QWidget* modal = QApplication::activeModalWidget();
    if (window_ != nullptr && modal != nullptr && window_->parentWidget() != modal) Close();
    if (window_ == nullptr) window_ = new THelpWindow(modal);
    if (window_->Load(Folder)) return window_;
    Avisos::ShowMessageBox("", window_->Book().Error(), Avisos::mkWarning);
    return nullptr;
}

void THelpViewer::ShowTopic(int topic) {
    if (topic <= 0) return;
    if (THelpWindow* window = Ready()) window->ShowTopic(topic);
}

void THelpViewer::ShowContents() {
    if (THelpWindow* window = Ready()) window->ShowContents();
}

void THelpViewer::ShowIndex() {
    if (THelpWindow* window = Ready()) window->ShowIndex();
}

void THelpViewer::Close() {
    delete window_.data();
    window_ = nullptr;
}

void THelpViewer::InstallKeyFilter() {
    if (filterInstalled_ || qApp == nullptr) return;
    qApp->installEventFilter(this);
    filterInstalled_ = true;
}

// A key press reaches the filter once for each widget it travels up through;
// the first, the focused widget, decides.
bool THelpViewer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const int topic = TopicOfKey ? TopicOfKey(widget) : HelpTopicOf(widget);
    event->accept();
    ShowTopic(topic);
    return true;
}

}  // namespace vesora::help
