// THelpViewer: the one door to the user's guide. The help commands, F1 and
// the windows that name a help topic all come here; the viewer makes the
// help window on first use, reads the guide from its folder and shows the
// page asked for. When the guide cannot be read the user gets a French
// warning naming the folder, and nothing else happens.
//
// Asked for while a modal dialog runs, the help window is made a window of
// that dialog, so that the dialog does not block it.
//
// F1: the viewer's key filter, installed on the application, answers an F1
// that no shortcut took with the topic of the window that has the focus.
// A window names its topic by its help context (tFormBase::HelpContext) or
// by the "HelpContext" property of any widget; the nearest one above the
// focused widget holds.
//
// The guide lies beside the program as "<program name>_aide", the way the
// translation table does.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "shell/help/help_window.h"

namespace vesora::help {

// Topics the program opens by number.
inline constexpr int kQuickGuideTopic = 15010;
inline constexpr int kFrequentQuestionsTopic = 15110;
inline constexpr int kUnsafeDataTopic = 15050;
inline constexpr int kUpgradedOptionsTopic = 180;

// The guide's folder beside the program.
std::string DefaultHelpFolder();

// The help topic of widget: its own or that of the nearest widget above it
// that names one; 0 when none does.
int HelpTopicOf(const QWidget* widget);

class THelpViewer : public QObject {
    Q_OBJECT
public:
    explicit THelpViewer(std::string folder = DefaultHelpFolder(), QObject* parent = nullptr);
    ~THelpViewer() override;

    std::string Folder;
    // Decides the topic of an F1 pressed in widget; unset: HelpTopicOf.
    std::function<int(QWidget* widget)> TopicOfKey;

    // Topic 0 opens nothing (a window without help).
    void ShowTopic(int topic);
    void ShowContents();
    void ShowIndex();
    // Hides and frees the help window.
    void Close();
    // The help window, once made (nullptr before).
    THelpWindow* Window() const { return window_; }

    // Answers F1 in every window of the application from now on.
    void InstallKeyFilter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window with the guide read; nullptr after the warning.
    THelpWindow* Ready();

    QPointer<THelpWindow> window_;
    bool filterInstalled_ = false;
};

}  // namespace vesora::help
