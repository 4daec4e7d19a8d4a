#pragma once
// Why a layout file was refused: the file, the line and column where the reader stopped (1-based; 0
// when the file could not be read at all) and what was wrong.
#include <QString>
#include <stdexcept>

namespace reporting {

class LayoutError : public std::runtime_error {
 public:
  LayoutError(QString file, int line, int column, QString message);

  const QString& file() const { return m_file; }
  int line() const { return m_line; }
  int column() const { return m_column; }
  const QString& message() const { return m_message; }
  // "file:line:column: message"
  QString text() const;

 private:
  QString m_file;
  int m_line;
  int m_column;
  QString m_message;
};

}  // namespace reporting
