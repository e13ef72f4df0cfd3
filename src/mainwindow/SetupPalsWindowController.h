#pragma once

#include "community/windows/MemberPicture.h"
#include "mainwindow/SetupDataSource.h"
#include "platform/windows/ActionResponder.h"
#include "ui/MenuValidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QVariantMap>
#include <memory>
#include <optional>

class ASPScriptsController;
#include "ui/DWKOutlineView.h"
#include "ui/DraggableImageView.h"
class LoginSession;
class ProfileCache;

// The Setup Pals window, where the member arranges the pal list: adds and deletes pal groups, adds pals
// by login name or e-mail address, gives pals and groups new names in place, drags pals from group to
// group and hides from a pal; the small picture of the selected pal shows under the list. It lives from
// its first opening until the session ends. Main thread only.
class SetupPalsWindowController : public QObject, public ActionResponder, public MenuValidator {
    Q_OBJECT
public:
    struct Collaborators {
        LoginSession &session;
        ASPScriptsController &scripts;
        ProfileCache *profiles = nullptr; // none: no pictures
    };
    static constexpr int kHideButtonGap = 8;

    explicit SetupPalsWindowController(Collaborators collaborators);
    ~SetupPalsWindowController() override;

    QWidget *window() const { return window_; }
    DWKOutlineView *setupListView() const { return setupListView_; }
    SetupDataSource &dataSource() { return *dataSource_; }
    QDialog *groupNameSheet() const { return groupNameSheet_; }
    QLineEdit *groupNameField() const { return groupNameField_; }
    QDialog *newPalSheet() const { return newPalSheet_; }
    QLineEdit *palEmailOrLoginField() const { return palEmailOrLoginField_; }
    QComboBox *palGroupPopUpButton() const { return palGroupPopUpButton_; }
    QPushButton *renamePalOrGroupButton() const { return renamePalOrGroupButton_; }
    QPushButton *deletePalOrGroupButton() const { return deletePalOrGroupButton_; }
    QCheckBox *hideFromPalButton() const { return hideFromPalButton_; }
    QWidget *imageFrame() const { return imageFrame_; }
    DraggableImageView *imageView() const { return imageView_; }

    void showWindow();
    void addPalGroup();
    void acceptGroupName();
    void discardGroupName();
    void addPal();
    void acceptNewPal();
    void discardNewPal();
    void renamePalOrGroup();
    void remove();
    void toggleHideFromPal();
    void reloadPals();
    void updatePreferences();
    void setupTableViewSelectionDidChange();
    void handleProfileImage(qint32 userID);
    // Shows a profile-cache record's small picture when it is the selected pal's.
    void setupProfileImage(const QVariantMap &record);
    void frameChanged();

    // ActionResponder
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;
    // MenuValidator (toolbar buttons)
    bool validateMenuItem(const QAction &item) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildSheets();
    void buildContextMenu();
    void observeNotifications();
    // The selected pal, when exactly one row is selected and it holds a pal.
    PalUserPtr singleSelectedPal() const;
    // The pal of the selected row below the first, or none.
    PalUserPtr selectedPal() const;
    void showPlaceholder();

    Collaborators collaborators_;
    std::unique_ptr<SetupDataSource> dataSource_;
    QWidget *window_ = nullptr;
    DWKOutlineView *setupListView_ = nullptr;
    QPushButton *addPalGroupButton_ = nullptr;
    QPushButton *addPalButton_ = nullptr;
    QPushButton *renamePalOrGroupButton_ = nullptr;
    QPushButton *deletePalOrGroupButton_ = nullptr;
    QDialog *groupNameSheet_ = nullptr;
    QLabel *groupNameTitle_ = nullptr;
    QLineEdit *groupNameField_ = nullptr;
    QDialog *newPalSheet_ = nullptr;
    QLabel *newPalTitle_ = nullptr;
    QLineEdit *palEmailOrLoginField_ = nullptr;
    QComboBox *palGroupPopUpButton_ = nullptr;
    QWidget *pictureArea_ = nullptr;
    QWidget *imageFrame_ = nullptr;
    DraggableImageView *imageView_ = nullptr;
    QCheckBox *hideFromPalButton_ = nullptr;
    QMenu *contextMenu_ = nullptr;
    // The selected pal's small picture, decoded once for each picture the cache holds.
    MemberPicture smallImage_{MemberPicture::kSmallSize, MemberPicture::kSmallSize};
};
