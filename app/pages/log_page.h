// The Activity log page: what the engine and the transport report, one line each with its time
// of arrival, and the buttons that copy, save and clear the lines.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tk {

class LogPage : public QWidget {
  Q_OBJECT

 public:
  explicit LogPage(QWidget* parent = nullptr);
  void retranslate();
  // Appends "[HH:mm:ss]  " and the message.
  void appendLine(const QString& message);
  // Appends a line that carries its own time ("HH:mm:ss"; the time of arrival when empty).
  void appendLine(const QString& time, const QString& message);
  // Every line, separated by line feeds.
  QString text() const;
  void clear();

 signals:
  void copyRequested();
  void saveRequested();

 private:
  QLabel* title_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPlainTextEdit* view_ = nullptr;
};

}  // namespace tk
