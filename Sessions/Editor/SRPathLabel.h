#pragma once
// A label that shows a folder's path in one line: a path wider than the label is drawn with
// its middle left out ("/home/…/Recordings"), so that both its start and its folder's name
// stay readable, and the whole path is its tool tip. text() is always the whole path.
// Main thread.

#include <QLabel>

class SRPathLabel : public QLabel {
public:
    explicit SRPathLabel(QWidget* parent = nullptr);

    void setPath(const QString& path);
    // The text as it is drawn at the label's present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
