#pragma once
// A small colour swatch of the results window that the user clicks (or
// presses with the keyboard) to choose a colour rule's colour.
#include <QColor>
#include <QToolButton>

class TColorShape : public QToolButton {
    Q_OBJECT
public:
    explicit TColorShape(QWidget* parent = nullptr);

    QColor GetColor() const { return FColor; }
    void SetColor(const QColor& color);

private:
    QColor FColor;
};
