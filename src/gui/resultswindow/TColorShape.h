#pragma once
// A small colour swatch of the results window that the user presses with
// any mouse button (or with the keyboard) to choose a colour rule's colour:
// clicked comes on the press, not on the release.
#include <QColor>
#include <QToolButton>

class TColorShape : public QToolButton {
    Q_OBJECT
public:
    explicit TColorShape(QWidget* parent = nullptr);

    QColor GetColor() const { return FColor; }
    void SetColor(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor FColor;
};
