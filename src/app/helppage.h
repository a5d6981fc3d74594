#pragma once

#include <QWidget>

class QAction;
class QGridLayout;

namespace kln2 {

// The "Help and Documentation" page: the program help, the product documents, the update check
// and a way back to the welcome page, each a large link with a picture.
class HelpPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(QWidget *parent = nullptr);

    void addLink(QAction *action, const QString &objectName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QGridLayout *m_links;
    int m_count = 0;
};

}  // namespace kln2
