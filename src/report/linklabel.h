#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace kln2 {

// A label that reads as a link: underlined, blue, the hover colour and a hand cursor under the
// mouse. With a URL a click opens it in the desktop's handler (and says so with urlOpened, for
// the menu the label sits in to close); without one (as on every link the program places) the
// click is the label's own clicked signal.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QString url() const { return m_fLink; }
    void setURL(const QString &url) { m_fLink = url; }
    QColor hoverColor() const { return m_fHoverColor; }
    void setHoverColor(const QColor &color) { m_fHoverColor = color; }

    // The label's text colour now.
    QColor fontColor() const;

signals:
    void clicked();
    // The URL went to the desktop's handler.
    void urlOpened();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setFontColor(const QColor &color);

    QString m_fLink;
    QColor m_fHoverColor = QColor(Qt::red);
    QColor m_prevColor;
    QCursor m_prevCursor;
};

}  // namespace kln2
