// A message's text between its memo field, where lines end with CR LF (the
// last one too, as received texts are stored), and a text box.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <string>

#include "platform/ui/qt_paint.h"

namespace vesora::lan {

inline QString MemoDisplayText(const std::string& stored) {
    QString text = ui::ToDisplayText(stored);
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

inline std::string MemoStoredText(const QPlainTextEdit& memo) {
    QString text = memo.toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toStdString();
}

}  // namespace vesora::lan
