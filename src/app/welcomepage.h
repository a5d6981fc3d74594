#pragma once

#include <QPoint>
#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QToolButton;

namespace kln2 {

class LinkLabel;

// The welcome page: a 1000 x 590 picture centred in the page, with four hot spots on its right
// (new project, open project, parameter overview, help) and the maker's web address.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureWidth = 1000;
    static constexpr int kPictureHeight = 590;

    explicit WelcomePage(QWidget *parent = nullptr);

    // Where the four hot spots sit for a page of this size, in the order new, open, parameter
    // overview, help: left (w - 1000) / 2 + 669, tops (h - 590) / 2 + 177, 233, 286, 346, each
    // rounded to the nearest integer, an exact half to the even one.
    static std::array<QPoint, 4> hotSpotPositions(const QSize &pageSize);

    // Binds hot spot `index` (0..3, order as above) to a command.
    void setHotSpotAction(int index, QAction *action);
    QToolButton *hotSpot(int index) const { return m_hotSpots.at(static_cast<size_t>(index)); }

    // The link label URL: caption and target.
    void setWebAddress(const QString &address);
    LinkLabel *url() const { return m_url; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeHotSpots();

    std::array<QToolButton *, 4> m_hotSpots{};
    LinkLabel *m_url;
};

}  // namespace kln2
