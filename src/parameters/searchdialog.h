#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace kln2 {

class Program;
struct ProgramState;

// "Parameter Search": a text to look for in the parameter grid, typed or picked from a list of
// common words. Shows searchText when it opens; "&Search" (or Enter in the box) stores the box's
// text in searchText and is told by searchAccepted(); "&Close" leaves searchText as it was.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit SearchDialog(Program &program, QWidget *parent = nullptr);

    QComboBox *searchBox() const { return m_box; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *closeButton() const { return m_close; }
    // The last showing was left with "&Search".
    bool searchAccepted() const { return m_accepted; }

public slots:
    void startSearch();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ProgramState &m_state;
    QComboBox *m_box;
    QPushButton *m_search;
    QPushButton *m_close;
    bool m_accepted = false;
};

}  // namespace kln2
