#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace kln2 {

// Lets a window lay out parts of itself in a wide and a narrow arrangement: a row of buttons in
// one line or in two, a table with two columns side by side or one above the other. Each part is
// wide wherever the window is at least as wide as that part's wide arrangement needs, and narrow
// below. The window keeps the smallest size of the narrow arrangements, so a small screen (or
// the user) can make it as narrow as they allow, while a window on a large screen looks as it
// was drawn.
//
// Add the parts once the window is built, then call start(): it measures what each part needs,
// fixes the window's smallest size, and arranges every part for the window's width from then on.
class ArrangementSwitch : public QObject {
    Q_OBJECT
public:
    using Arrange = std::function<void(bool wide)>;

    explicit ArrangementSwitch(QWidget &window);
    // The window's switch, made on first use: the parts of a window are built in different places.
    static ArrangementSwitch &of(QWidget &window);

    // `arrange` puts the part into its wide (true) or narrow (false) arrangement.
    void addPart(Arrange arrange);
    void start();

    // Whether part `index` (in the order added) is in its wide arrangement now.
    bool isWide(size_t index) const { return index < m_parts.size() && m_parts[index].wide; }
    // The window width from which part `index` is wide.
    int wideFrom(size_t index) const { return index < m_parts.size() ? m_parts[index].wideFrom : 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Part {
        Arrange arrange;
        bool wide = true;
        int wideFrom = 0;
    };
    void arrangeFor(int width);
    void set(Part &part, bool wide);

    QWidget &m_window;
    std::vector<Part> m_parts;
};

}  // namespace kln2
