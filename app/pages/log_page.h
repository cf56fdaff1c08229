// The Activity log page: what the engine and the transport report, one line each.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace tk {

class LogPage : public QWidget {
  Q_OBJECT

 public:
  explicit LogPage(QWidget* parent = nullptr);
  void retranslate();
  // Appends "[HH:mm:ss]  " and the message.
  void appendLine(const QString& message);

 private:
  QLabel* title_ = nullptr;
  QLabel* note_ = nullptr;
  QPlainTextEdit* view_ = nullptr;
};

}  // namespace tk
