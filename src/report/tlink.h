#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace kln2 {

// A label that reads as a link: underlined, blue, the hover colour and a hand cursor under the
// mouse. With a URL a click opens it in the desktop's handler; without one (as on every link the
// program places) the click is the label's own clicked signal.
class TLink : public QLabel {
    Q_OBJECT
public:
    explicit TLink(const QString &text = QString(), QWidget *parent = nullptr);

    QString URL() const { return FLink; }
    void setURL(const QString &url) { FLink = url; }
    QColor HoverColor() const { return FHoverColor; }
    void setHoverColor(const QColor &color) { FHoverColor = color; }

    // The label's text colour now.
    QColor fontColor() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setFontColor(const QColor &color);

    QString FLink;
    QColor FHoverColor = QColor(Qt::red);
    QColor PrevColor;
    QCursor PrevCursor;
};

}  // namespace kln2
