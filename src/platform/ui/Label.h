#pragma once
#include <QLabel>

namespace platform {

// The program's text label. It shows its text as written, since so much of what it shows comes from outside
// (screen names, nicknames, server messages, file names): markup in it stays text, and nothing it names is
// loaded. The program's own fixed texts may still ask for rich text with setTextFormat(Qt::RichText).
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);
};

} // namespace platform
