#pragma once

#include "setup/PreferencePane.h"
#include "setup/RefuseListDataSource.h"

#include <functional>
#include <memory>

namespace Ui {
class RefuseListPrefsPanel;
}

// The Refuse-list pane: the members the member has refused, of whom the member takes some off the list.
// Removals only mark the pane's own copy; Save asks the service to drop each member taken off the list the
// pane was filled from and takes them off the session's list, which keeps what changed meanwhile.
class RefuseListPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        std::function<void(qint32 userID)> removeRefuse; // asks the service
    };

    explicit RefuseListPrefsPanel(Collaborators collaborators);
    ~RefuseListPrefsPanel() override;

    RefuseListDataSource &dataSource() { return dataSource_; }
    void remove();

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    void save(bool live) override;

private:
    void tableViewSelectionDidChange();

    Collaborators c_;
    std::unique_ptr<Ui::RefuseListPrefsPanel> ui_;
    RefuseListDataSource dataSource_;
    RecordList filledFrom_; // the session's list as the pane was filled
};
