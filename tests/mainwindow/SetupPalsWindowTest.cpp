/*
 * Tests SetupPalsWindowController against the pals fixture's session and scripts and a
 * ProfileCache kept in a temporary folder. SetUp builds and shows the controller, then waits until
 * its outline lists the seven rows of two groups and their pals. Helpers turn a data-source item
 * into an index, read row titles and the single selected pal, cache small pictures, post profile
 * notifications, record pal-change notifications and wait for requests sent to a script. The tests
 * cover renaming while a reload arrives, dragging pals onto groups, deleting, adding, profile
 * pictures and their layout, keeping the selection through reloads, and pictures that decode to
 * nothing or claim huge sizes.
 */
#include "mainwindow/SetupPalsWindowController.h"
#include "support/EventWait.h"

#include "PalsFixture.h"
#include "mainwindow/PalsDataSource.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureReader.h"
#include "platform/windows/SystemBeep.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ProfileNotifications.h"
#include "session/ProfileCache.h"
#include "session/SessionNotifications.h"
#include "support/HostilePictures.h"
#include "support/ProcessMemory.h"
#include "ui/DWKOutlineView.h"
#include "ui/DraggableImageView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

class SetupPalsTest : public PalsFixture {
protected:
    void SetUp() override {
        PalsFixture::SetUp();
        controller = std::make_unique<SetupPalsWindowController>(
            SetupPalsWindowController::Collaborators{*session, *scripts, &profiles});
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        outline = controller->setupListView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowTitles().size() == 7; }, kEventWaitMs));
    }
    void TearDown() override {
        // The controller is destroyed first, while the session and scripts its Collaborators refer
        // to still exist.
        controller.reset();
        PalsFixture::TearDown();
    }

    QStringList rowTitles() const {
        QStringList titles;
        for (int row = 0; row < outline->numberOfRows(); ++row)
            titles << outline->itemAtRow(row).data().toString();
        return titles;
    }
    void select(const SetupDataSource::Item &item) {
        outline->selectItem(controller->dataSource().indexForItem(item));
    }
    QModelIndex indexOf(const SetupDataSource::Item &item) {
        return controller->dataSource().indexForItem(item);
    }
    PalUserPtr selectedPal() const {
        // No selection or several selected rows yield nullptr, so a comparison with a pal fails
        // instead of picking one of them.
        if (outline->numberOfSelectedRows() != 1) return nullptr;
        return SetupDataSource::palOf(
            controller->dataSource().itemForIndex(outline->itemAtRow(outline->selectedRow())));
    }
    // Stores a profile that is enabled, reviewed and approved, with a picture cache id of p
    // followed by the user id, as in p102.
    void cacheSmallPicture(qint32 userID, const QByteArray &picture) {
        profiles.addProfile({{"userID", userID},
                             {"enabled", true},
                             {"reviewed", true},
                             {"approved", true},
                             {"picCacheID", QStringLiteral("p%1").arg(userID)},
                             {"smallImage", picture}},
                            false, true, false);
    }
    // Posts a profile notification for the user with no sender object.
    static void announce(qint32 userID) {
        NotificationCenter::defaultCenter().post(QLatin1String(kProfileNotification), nullptr,
                                                 {{profilenotificationkeys::userID, userID}});
    }
    // Counts the notifications of a pal change.
    QStringList changes;
    void watchChanges() {
        // Each callback captures its own name, a string literal that outlives the observer, and
        // appends it in the order the notifications are posted.
        for (const char *name : {kWillChangePalsNotification, kDidChangePalsNotification})
            NotificationCenter::defaultCenter().addObserver(
                &observer, QLatin1String(name), nullptr,
                [this, name](const Notification &) { changes << QLatin1String(name); });
    }
    bool waitForRequests(const QByteArray &script, int count) {
        // True once at least count requests to the script are recorded; false if kEventWaitMs
        // passes first.
        return QTest::qWaitFor([&] { return requestsTo(script).size() >= count; }, kEventWaitMs);
    }

    QTemporaryDir cacheFolder;
    // cacheFolder is declared first, so its path exists when profiles is built from it.
    ProfileCache profiles{cacheFolder.path()};
    std::unique_ptr<SetupPalsWindowController> controller;
    DWKOutlineView *outline = nullptr;
    QObject observer;
};

} // namespace

TEST_F(SetupPalsTest, ShowsEveryPalOfEveryGroup) {
    // Seven rows: each group followed by its pals.
    EXPECT_EQ(rowTitles(), (QStringList{"Friends", "Ann", "Bob", "Dora", "Work", "Carl", "Monitor"}));
    EXPECT_EQ(SetupDataSource::iconNameForPal(*monitor), QStringLiteral("Pal-Online"))
        << "no monitor icons here";
    EXPECT_EQ(SetupDataSource::iconNameForPal(*dora), QStringLiteral("Pal-Offline"));
    EXPECT_EQ(SetupDataSource::iconNameForPal(*lan), QStringLiteral("Pal-Rendezvous"));
}

TEST_F(SetupPalsTest, AReloadDuringARenameWaitsForItsEnd) {
    select(bob);
    // Opens the inline editor on Bob.
    controller->renamePalOrGroup();
    ASSERT_TRUE(outline->isEditing());
    session->deletePal(ann);
    // With the editor open the reload is held back: the pending flag is set and all seven rows,
    // Ann's included, stay.
    controller->reloadPals();
    EXPECT_TRUE(controller->dataSource().isReloadPending());
    EXPECT_TRUE(outline->isEditing()) << "the edit stays open";
    EXPECT_EQ(rowTitles().size(), 7);

    auto *editor = outline->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Bobby"));
    // Ending the edit commits the name and runs the held reload, which drops Ann and shows Bobby.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outline->isEditing(); }, kEventWaitMs));
    EXPECT_FALSE(controller->dataSource().isReloadPending());
    EXPECT_EQ(rowTitles(), (QStringList{"Friends", "Bobby", "Dora", "Work", "Carl", "Monitor"}));
    ASSERT_TRUE(waitForRequests("updatePal", 1));
    // The update carries both the new and the old display name.
    EXPECT_EQ(requestsTo("updatePal").first().value("strPalDisplayName"), "Bobby");
    EXPECT_EQ(requestsTo("updatePal").first().value("strOldPalDisplayName"), "Bob");
}

TEST_F(SetupPalsTest, ARenamedGroupGoesToTheServiceAndIsSortedAtOnce) {
    select(work);
    controller->renamePalOrGroup();
    auto *editor = outline->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Acquaintances"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outline->isEditing(); }, kEventWaitMs));
    // Acquaintances sorts before Friends, so the renamed group leads at once, without waiting for
    // the service.
    EXPECT_EQ(rowTitles().first(), QStringLiteral("Acquaintances"));
    ASSERT_TRUE(waitForRequests("updatePalGroup", 1));
    const auto request = requestsTo("updatePalGroup").first();
    // 20 is the Work group's id, the same id Bob takes when dropped onto Work below.
    EXPECT_EQ(request.value("lngPalGroupID"), "20");
    EXPECT_EQ(request.value("strPalGroupName"), "Acquaintances");
    EXPECT_EQ(request.value("strOldPalGroupName"), "Work");
}

TEST_F(SetupPalsTest, PalsAreDraggedOntoGroupsOnly) {
    SetupDataSource &source = controller->dataSource();
    const QString type = SetupDataSource::kPalUserPboardType;
    // Drag data is made only from pals alone: a group, or pals mixed with a group, gives none.
    EXPECT_EQ(source.mimeData({indexOf(friends)}), nullptr) << "a group is not dragged";
    EXPECT_EQ(source.mimeData({indexOf(ann), indexOf(work)}), nullptr) << "nor pals with a group";
    std::unique_ptr<QMimeData> data(source.mimeData({indexOf(ann), indexOf(bob)}));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(type));
    // The pasteboard type only marks the drag; the dragged ids, 101 and 102, are held in
    // draggedPals.
    EXPECT_TRUE(data->data(type).isEmpty()) << "the pals stay in the data source";
    EXPECT_EQ(source.draggedPals(), (QList<qint32>{101, 102}));
    // Drops are accepted on a group, either onto it with row -1 or between its pals; onto a pal or
    // between top-level groups they are refused.
    EXPECT_FALSE(source.canDropMimeData(data.get(), Qt::CopyAction, -1, 0, indexOf(carl))) << "onto a pal";
    EXPECT_FALSE(source.canDropMimeData(data.get(), Qt::CopyAction, 1, 0, QModelIndex())) << "between groups";
    EXPECT_TRUE(source.canDropMimeData(data.get(), Qt::CopyAction, -1, 0, indexOf(work)));
    EXPECT_TRUE(source.canDropMimeData(data.get(), Qt::CopyAction, 1, 0, indexOf(work))) << "between pals";

    // Ann goes before the drop: only Bob moves, at once and on the service.
    watchChanges();
    session->deletePal(ann);
    // Ann was deleted before the drop, so only 102 moves to group 20, the change is announced with
    // will before did, and Bob sorts ahead of Carl in Work.
    EXPECT_TRUE(source.dropMimeData(data.get(), Qt::CopyAction, 1, 0, indexOf(work)));
    EXPECT_EQ(bob->groupID(), 20);
    EXPECT_EQ(changes, (QStringList{kWillChangePalsNotification, kDidChangePalsNotification}));
    EXPECT_EQ(rowTitles(), (QStringList{"Friends", "Dora", "Work", "Bob", "Carl", "Monitor"}));
    ASSERT_TRUE(waitForRequests("updatePal", 1));
    EXPECT_EQ(requestsTo("updatePal").size(), 1);
    EXPECT_EQ(requestsTo("updatePal").first().value("lngPalUserID"), "102");
    EXPECT_EQ(requestsTo("updatePal").first().value("lngPalGroupID"), "20");

    // A drop onto the pal's own group sends nothing but still announces the change; data that did not
    // start here carries no pals.
    changes.clear();
    // Carl is already in Work, so this drop changes no group and sends no request.
    std::unique_ptr<QMimeData> again(source.mimeData({indexOf(carl)}));
    EXPECT_TRUE(source.dropMimeData(again.get(), Qt::CopyAction, -1, 0, indexOf(work)));
    QMimeData foreign;
    // Data that did not come from this source: its bytes are ignored, so it moves nobody.
    foreign.setData(type, QByteArray("101"));
    EXPECT_TRUE(source.dropMimeData(&foreign, Qt::CopyAction, -1, 0, indexOf(friends)));
    // Both drops announce will and did, four notifications in all.
    EXPECT_EQ(changes.size(), 4);
    // The wait gives any late request time to arrive before checking that there is still just one.
    QTest::qWait(200);
    EXPECT_EQ(requestsTo("updatePal").size(), 1);
}

TEST_F(SetupPalsTest, TheDeleteQuestionRemovesTheItemItOpenedFor) {
    select(carl);
    controller->remove();
    QMessageBox *sheet = controller->dataSource().deleteSheet();
    ASSERT_NE(sheet, nullptr);
    // The question names the pal it was opened for.
    EXPECT_TRUE(sheet->informativeText().contains(QStringLiteral("'Carl'")));
    // A reply shifts the rows while the question is open.
    session->deletePal(ann);
    controller->reloadPals();
    // Ann is gone and the rows below her have shifted, yet Yes removes Carl, 103, the item the
    // sheet was opened for rather than whatever now sits in its row.
    sheet->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(waitForRequests("removePal", 1));
    EXPECT_EQ(requestsTo("removePal").first().value("lngPalUserID"), "103");

    // Lets the first removal's events run before the group is selected.
    QTest::qWait(50);
    select(friends);
    controller->remove();
    sheet = controller->dataSource().deleteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), QStringLiteral("Delete this Pal Group?"));
    sheet->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(waitForRequests("removePalGroup", 1));
    // Friends is group 10.
    EXPECT_EQ(requestsTo("removePalGroup").first().value("lngPalGroupID"), "10");
}

TEST_F(SetupPalsTest, TheAddPalSheetStaysOpenWithoutANameOrAGroup) {
    int beeps = 0;
    // Beeps are counted by swapping in a beep observer; the previous one is put back at the end.
    const systembeep::Observer previous = systembeep::setObserver([&] { ++beeps; });
    controller->addPal();
    ASSERT_TRUE(controller->newPalSheet()->isVisible());
    // Two entries, one per group.
    EXPECT_EQ(controller->palGroupPopUpButton()->count(), 2);
    // With no name the sheet beeps and stays open.
    controller->acceptNewPal();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(controller->newPalSheet()->isVisible());

    controller->palEmailOrLoginField()->setText(QStringLiteral("zoe"));
    controller->palGroupPopUpButton()->clear(); // as with no group at all
    controller->acceptNewPal();
    // The second beep: with no group to pick the sheet again stays open.
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(controller->newPalSheet()->isVisible());

    controller->addPal();
    controller->palEmailOrLoginField()->setText(QStringLiteral("zoe"));
    // Index 1 picks Work, so the request names group 20 and the sheet closes.
    controller->palGroupPopUpButton()->setCurrentIndex(1);
    controller->acceptNewPal();
    EXPECT_FALSE(controller->newPalSheet()->isVisible());
    ASSERT_TRUE(waitForRequests("addPal", 1));
    EXPECT_EQ(requestsTo("addPal").first().value("strPalStringIdentifier"), "zoe");
    EXPECT_EQ(requestsTo("addPal").first().value("lngPalGroupID"), "20");
    systembeep::setObserver(previous);
}

TEST_F(SetupPalsTest, APictureShowsOnlyWhenTheProfileMayShowIt) {
    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // An 80 x 60 red PNG, so a sample at (10, 10) tells the picture from an empty view.
    red.save(&buffer, "PNG");
    select(ann);
    const struct {
        const char *what;
        qint32 userID;
        bool enabled, reviewed, approved;
        bool shows;
    } cases[] = {
        {"enabled, reviewed and approved", 101, true, true, true, true},
        {"not enabled", 101, false, true, true, false},
        {"not reviewed", 101, true, false, true, false},
        {"not approved", 101, true, true, false, false},
        {"somebody else's", 102, true, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both the profile image and the view are cleared first, so a picture left from the
        // previous case cannot pass for this one.
        controller->setupProfileImage({});
        controller->imageView()->setImage({});
        controller->setupProfileImage({{"userID", c.userID},
                                       {"enabled", c.enabled},
                                       {"reviewed", c.reviewed},
                                       {"approved", c.approved},
                                       {"smallImage", png}});
        const QImage shown = controller->imageView()->image();
        // Ann, 101, is selected, so a profile for 102 must leave the cleared view empty.
        if (c.userID != 101) {
            EXPECT_TRUE(shown.isNull()) << "nothing changes";
            continue;
        }
        EXPECT_EQ(shown.pixelColor(10, 10) == QColor(Qt::red), c.shows);
    }
    // The member's own picture needs only to be enabled.
    session->addPal(PalUser::userWithUserID(7, 10, QStringLiteral("Me")), friends);
    controller->reloadPals();
    select(session->palForID(7));
    // User 7's profile carries no reviewed or approved flag, yet the picture shows.
    controller->setupProfileImage({{"userID", 7}, {"enabled", true}, {"smallImage", png}});
    EXPECT_EQ(controller->imageView()->image().pixelColor(10, 10), QColor(Qt::red));
}

TEST_F(SetupPalsTest, SelectingAPalAsksForItsPictureUnlessTheCacheHasAFreshOne) {
    select(work);
    // A group has no pal to hide from, so the box is disabled.
    EXPECT_FALSE(controller->hideFromPalButton()->isEnabled());
    select(carl);
    EXPECT_TRUE(controller->hideFromPalButton()->isEnabled());
    // Selecting Carl with nothing cached asks the service for his profile, user 103.
    ASSERT_TRUE(waitForRequests("retrieveProfileData", 1));
    const auto request = requestsTo("retrieveProfileData").first();
    EXPECT_EQ(request.value("lngProfileUserID"), "103");

    // With a picture cached for Ann under a cache id, selecting her must send no second request
    // within the 200 ms wait.
    profiles.addProfile({{"userID", 101}, {"picCacheID", "p1"}, {"smallImage", QByteArray("x")}}, false, true,
                        false);
    select(ann);
    QTest::qWait(200);
    EXPECT_EQ(requestsTo("retrieveProfileData").size(), 1) << "a fresh cached picture needs no request";
}

TEST_F(SetupPalsTest, ThePictureStaysCentredWithTheCheckBoxBesideIt) {
    for (const int width : {480, 640}) {
        controller->window()->resize(width, 460);
        // Waits for the resize to apply, then processes the layout events it posts before
        // measuring.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->window()->width() == width; }, kEventWaitMs));
        QApplication::processEvents();
        const QRect frame = controller->imageFrame()->geometry();
        const QWidget *area = controller->imageFrame()->parentWidget();
        // Centred within one pixel, which allows for odd widths.
        EXPECT_LE(std::abs(frame.center().x() - area->width() / 2), 1) << width;
        // right() is the frame's last pixel, so right() + 1 + 8 puts the check box 8 pixels past
        // it.
        EXPECT_EQ(controller->hideFromPalButton()->x(), frame.right() + 1 + 8) << width;
    }
}

// The list keeps its selection by pal, whatever the reload: the pal's box, its picture and the selection
// stay while the member hides from the pal, the pal goes online and a pal above it goes.
TEST_F(SetupPalsTest, TheSelectedPalStaysSelectedThroughEveryReload) {
    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    // A quality-95 JPEG of red, which is why showsRed tests the centre pixel's red above 200
    // rather than exact red.
    cacheSmallPicture(102, hostilepictures::jpegOf(red, 95));
    select(bob);
    ASSERT_EQ(selectedPal(), bob);
    const auto showsRed = [&] { return controller->imageView()->image().pixelColor(40, 30).red() > 200; };
    ASSERT_TRUE(showsRed());

    QAbstractButton *hide = controller->hideFromPalButton();
    // Hiding from Bob sets his flag and sends updatePal, while the box stays checked and enabled.
    hide->click();
    QApplication::processEvents();
    EXPECT_TRUE(bob->hideFromPal());
    EXPECT_TRUE(hide->isChecked());
    EXPECT_TRUE(hide->isEnabled());
    EXPECT_EQ(selectedPal(), bob);
    ASSERT_TRUE(waitForRequests("updatePal", 1));

    // Three reloads in turn: Bob's state changes, a did-change notification is posted, and Ann's
    // deletion with reloadPals moves Bob up a row.
    session->updatePalState(bob, 'a', false);
    NotificationCenter::defaultCenter().post(QLatin1String(kDidChangePalsNotification));
    session->deletePal(ann);
    controller->reloadPals();
    QApplication::processEvents();
    EXPECT_EQ(rowTitles(), (QStringList{"Friends", "Bob", "Dora", "Work", "Carl", "Monitor"}));
    EXPECT_EQ(selectedPal(), bob);
    EXPECT_TRUE(hide->isChecked());
    EXPECT_TRUE(hide->isEnabled());
    EXPECT_TRUE(showsRed());
    EXPECT_TRUE(controller->renamePalOrGroupButton()->isEnabled());
}

// Pictures that claim an outsize picture, or are none, show the placeholder, cost little and are read
// once however often the pal's profile arrives.
TEST_F(SetupPalsTest, HostilePicturesShowThePlaceholderAndAreReadOnce) {
    // The placeholder every case must show instead of the bad picture.
    const QImage placeholder = PalsDataSource::imageNamed(QStringLiteral("80x60placeholder")).toImage();
    const struct {
        const char *name;
        QByteArray picture;
    } cases[] = {
        {"a header-only JPEG claiming 4096 x 4096", hostilepictures::jpegClaiming({4096, 4096})},
        {"a header-only JPEG claiming 2048 x 2048", hostilepictures::jpegClaiming({2048, 2048})},
        {"no picture at all", QByteArray("not a picture")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting Work first makes the later selection of Carl a real change in every case.
        select(work);
        cacheSmallPicture(103, c.picture);
        const qint64 heapBefore = processmemory::heapInUseBytes();
        // Counters are taken just before the selection, so only its reading and heap growth are
        // measured.
        const quint64 readBefore = PictureReader::picturesRead();
        select(carl);
        // Three more arrivals of Carl's profile must not read the picture again.
        for (int i = 0; i < 3; ++i)
            announce(103);
        EXPECT_EQ(PictureReader::picturesRead() - readBefore, 1u);
        EXPECT_EQ(controller->imageView()->image(), placeholder);
        // The heap check runs only where the process can report it; the limit is 8 MiB, 8 << 20
        // bytes.
        if (processmemory::available()) {
            EXPECT_LT(processmemory::heapInUseBytes() - heapBefore, qint64(8) << 20);
        }
        // The window still paints after the bad picture.
        EXPECT_FALSE(controller->window()->grab().isNull());
    }
}
