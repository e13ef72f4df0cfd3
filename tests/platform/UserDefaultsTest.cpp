/*
 * Tests UserDefaults, a key-value store kept as an XML property list on disk. Typed values must
 * survive a restart, registered defaults must answer reads without ever being written, and changes
 * are held until the event loop turns or synchronize runs. A damaged file is moved aside rather
 * than overwritten, and values the format cannot hold are refused. The fixture puts the file in a
 * missing folder whose name contains a space. libplist then reads the written file as an
 * independent check of the format.
 */
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <plist/plist.h>
#include <sys/stat.h>

namespace {
class UserDefaultsTest : public ::testing::Test {
protected:
    // The "sub folder" does not exist at the start of a test, so the store must create it, and the
    // space exercises path handling.
    QString path() const { return dir_.filePath(QStringLiteral("sub folder/defaults.plist")); }
    QByteArray fileBytes() const {
        QFile f(path());
        // An absent or unreadable file gives empty bytes, so "contains" checks simply fail instead
        // of erroring.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray &bytes) {
        // The folder must exist before a hand-made file can be put there.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList asideFiles() const {
        // A store that cannot fully read its file renames it with this prefix plus a suffix.
        // Counting the matches shows how many files were moved aside.
        return QFileInfo(path()).dir().entryList({QStringLiteral("defaults.plist.damaged-*")}, QDir::Files);
    }
    static QByteArray plistDocument(const QByteArray &dictBody) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\"><dict>" +
               dictBody + "</dict></plist>\n";
    }

    QTemporaryDir dir_;
};

// A UTC time with whole seconds, so it survives storage, which drops sub-second parts.
const QDateTime kDate = QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7), Qt::UTC);
} // namespace

// Plain ints come back as LongLong while 3.0 stays Double. An empty string stays a string rather
// than becoming absent. The text with markup characters and an accented letter checks XML escaping
// and UTF-8.
TEST_F(UserDefaultsTest, TypedValuesSurviveARestart) {
    const QVariantMap nested{{QStringLiteral("ip_address"), QStringLiteral("10.0.0.1")},
                             {QStringLiteral("port"), 2001},
                             {QStringLiteral("lastAccessed"), kDate},
                             {QStringLiteral("tags"), QVariantList{1, QStringLiteral("two"), 3.5, false}}};
    const struct {
        const char *key;
        QVariant value;
        QMetaType::Type type;
    } cases[] = {
        {"lastLoginID", QStringLiteral("anna <&> é"), QMetaType::QString},
        {"autoAwayDelay anna", 30, QMetaType::LongLong},
        {"negative", -12, QMetaType::LongLong},
        {"huge", std::numeric_limits<qint64>::max(), QMetaType::LongLong},
        {"volume", 0.1, QMetaType::Double},
        {"whole real", 3.0, QMetaType::Double},
        {"QuickMessagesWindowIsVisible_anna", true, QMetaType::Bool},
        {"off", false, QMetaType::Bool},
        {"when", kDate, QMetaType::QDateTime},
        {"blob", QByteArray("\x00\x01\xff", 3), QMetaType::QByteArray},
        {"empty text", QString(""), QMetaType::QString},
        {"list", QVariantList{QStringLiteral("a"), 2, QVariantList{kDate}}, QMetaType::QVariantList},
        {"Recent Servers anna", QVariantList{nested}, QMetaType::QVariantList},
        {"record", nested, QMetaType::QVariantMap},
    };
    {
        // The scope ends before rereading, so the test relies on the store writing pending changes
        // when it is destroyed.
        UserDefaults defaults(path());
        for (const auto &c : cases)
            defaults.setObject(c.value, QString::fromUtf8(c.key));
    }
    UserDefaults reread(path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant v = reread.objectForKey(QString::fromUtf8(c.key));
        // The type is compared separately because QVariant equality can hold across types, for
        // example an int and a LongLong with equal values.
        EXPECT_EQ(v.typeId(), c.type);
        EXPECT_EQ(v, c.value);
    }
    // Nested values keep their types too.
    const QVariantMap record = reread.dictionaryForKey(QStringLiteral("record"));
    EXPECT_EQ(record.value(QStringLiteral("lastAccessed")).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(record.value(QStringLiteral("port")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reread.dateForKey(QStringLiteral("when")), kDate);
}

TEST_F(UserDefaultsTest, RegisteredValuesAnswerOnlyWhereNothingIsStoredAndAreNeverWritten) {
    {
        UserDefaults defaults(path());
        // A value stored before registration must win over the registered one.
        defaults.setInteger(5, QStringLiteral("basePort"));
        defaults.registerDefaults(
            {{QStringLiteral("basePort"), 2000}, {QStringLiteral("firstTimeSetup"), true}});
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("basePort")), 5);
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("firstTimeSetup")));
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("firstTimeSetup")));
        // Removing the stored value uncovers the registered default.
        defaults.removeObject(QStringLiteral("basePort"));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("basePort")), 2000);
        // Gives the file real content, so the byte checks below look at a written file.
        defaults.setBool(false, QStringLiteral("other"));
        EXPECT_TRUE(defaults.synchronize());
    }
    // Neither the registered key nor the removed key may appear anywhere in the saved XML.
    EXPECT_FALSE(fileBytes().contains("firstTimeSetup"));
    EXPECT_FALSE(fileBytes().contains("basePort"));
    UserDefaults reread(path());
    EXPECT_FALSE(reread.objectForKey(QStringLiteral("firstTimeSetup")).isValid());
    EXPECT_TRUE(reread.hasStoredValue(QStringLiteral("other")));
}

TEST_F(UserDefaultsTest, ChangesAreWrittenTogetherAtTheEndOfTheEventLoopTurn) {
    UserDefaults defaults(path());
    defaults.setInteger(1, QStringLiteral("a"));
    defaults.setInteger(2, QStringLiteral("b"));
    // Nothing is on disk until the event loop runs, so both settings are written in one save.
    EXPECT_FALSE(QFile::exists(path()));
    QCoreApplication::processEvents();
    EXPECT_EQ(UserDefaults(path()).integerForKey(QStringLiteral("b")), 2);

    defaults.removeObject(QStringLiteral("a"));
    // A fresh store still sees the old file because the removal is only pending.
    EXPECT_TRUE(UserDefaults(path()).hasStoredValue(QStringLiteral("a")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(UserDefaults(path()).hasStoredValue(QStringLiteral("a")));
}

TEST_F(UserDefaultsTest, FileIsAPrivatePropertyListThatLibplistReads) {
    UserDefaults defaults(path());
    defaults.setString(QStringLiteral("x"), QStringLiteral("key"));
    ASSERT_TRUE(defaults.synchronize());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QByteArray xml = fileBytes();
    plist_t root = nullptr;
    // libplist parses the file on its own, so the check does not depend on UserDefaults' reader.
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(plist_get_node_type(root), PLIST_DICT);
    char *value = nullptr;
    plist_get_string_val(plist_dict_get_item(root, "key"), &value);
    EXPECT_STREQ(value, "x");
    // libplist allocates the string with malloc, so it is freed with free before the tree is
    // released.
    free(value);
    plist_free(root);
}

TEST_F(UserDefaultsTest, ReadsAHandWrittenFile) {
    // Exercises lenient input: spaces around an integer, exponent notation in a real, base64
    // broken by line breaks and indentation, a date ending in Z, and a dict nested inside an
    // array.
    writeFile(
        plistDocument("<key>n</key><integer> -42 </integer>"
                      "<key>r</key><real>1e3</real>"
                      "<key>d</key><data>\n  AAH/\n  </data>"
                      "<key>t</key><date>2024-02-29T13:45:07Z</date>"
                      "<key>b</key><true/>"
                      "<key>a</key><array><string>x</string><dict><key>k</key><false/></dict></array>"));
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("n")), QVariant(qint64(-42)));
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("r")), 1000.0);
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("d")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(defaults.dateForKey(QStringLiteral("t")), kDate);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("b")));
    const QVariantList a = defaults.arrayForKey(QStringLiteral("a"));
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[1].toMap().value(QStringLiteral("k")), QVariant(false));
    // A fully readable file is never moved aside.
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(UserDefaultsTest, MalformedValuesAreDroppedAndTheFileIsKeptAside) {
    // Each malformed value is dropped on its own while good siblings survive. The 100000 nested
    // arrays test that reading stops at a depth limit instead of recursing without bound.
    const QByteArray original =
        plistDocument("<key>good</key><string>kept</string>"
                      "<key>n</key><integer>12abc</integer>"
                      "<key>r</key><real>1,5</real>"
                      "<key>t</key><date>yesterday</date>"
                      "<key>d</key><data>!!</data>"
                      "<key>list</key><array><integer>1</integer><integer>x</integer></array>"
                      // So deep that following it down once overflowed the stack.
                      "<key>deep</key>" +
                      QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000));
    writeFile(original);
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("good")), QStringLiteral("kept"));
    for (const char *key : {"n", "r", "t", "d"})
        EXPECT_FALSE(defaults.objectForKey(QString::fromLatin1(key)).isValid()) << key;
    // Inside an array, only the bad element is dropped; the good one stays.
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("list")), QVariantList{qint64(1)});
    // The deep value is kept as a list truncated at the limit, not discarded.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("deep")).typeId(), QMetaType::QVariantList); // cut short

    // The original stays on disk untouched, and what could be read is saved at once.
    const QStringList aside = asideFiles();
    // Exactly one copy is moved aside, byte for byte, before anything is rewritten.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path()).dir().filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    // A new store finds the readable values, so the cleaned file was saved right away rather than
    // waiting for the event loop.
    EXPECT_EQ(UserDefaults(path()).stringForKey(QStringLiteral("good")), QStringLiteral("kept"));
}

TEST_F(UserDefaultsTest, AFileThatIsNoPropertyListIsKeptAsideAndNotOverwritten) {
    // The file is unusable: not XML, truncated, a value without a key, and a root that is an array
    // instead of a dict.
    const QByteArray cases[] = {
        "not xml at all \x01\xff",
        plistDocument("<key>a</key><string>unclosed"),
        plistDocument("<string>value without key</string>"),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.constData());
        // Clears the folder so each case starts without earlier aside files.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        writeFile(bytes);
        UserDefaults defaults(path());
        EXPECT_FALSE(defaults.objectForKey(QStringLiteral("a")).isValid());
        // The unusable file is renamed away rather than left in place, and the store starts empty.
        EXPECT_FALSE(QFile::exists(path()));
        ASSERT_EQ(asideFiles().size(), 1);
        defaults.setInteger(1, QStringLiteral("fresh"));
        // After the move, saving creates a new file normally.
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(UserDefaults(path()).integerForKey(QStringLiteral("fresh")), 1);
    }
}

TEST_F(UserDefaultsTest, ValuesTheFileCannotHoldAreRefused) {
    UserDefaults defaults(path());
    // The largest quint64 does not fit the signed 64-bit integers the file holds, so the value is
    // not stored.
    defaults.setObject(std::numeric_limits<quint64>::max(), QStringLiteral("u64"));
    defaults.setObject(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("far"));
    // A list is refused whole when any element, here a QPoint, has no property list form.
    defaults.setObject(QVariantList{1, QVariant::fromValue(QPoint(1, 2))}, QStringLiteral("list"));
    for (const char *key : {"u64", "far", "list"})
        EXPECT_FALSE(defaults.hasStoredValue(QString::fromLatin1(key))) << key;
    // Sub-second parts go, so a date reads the same before and after a restart.
    defaults.setObject(kDate.addMSecs(250), QStringLiteral("when"));
    EXPECT_EQ(defaults.dateForKey(QStringLiteral("when")), kDate);
}

TEST_F(UserDefaultsTest, TypedGettersConvertLikeTheirNames) {
    UserDefaults defaults(path());
    // The values are registered rather than stored, so conversion is tested through the defaults
    // path as well.
    defaults.registerDefaults({{QStringLiteral("text12"), QStringLiteral(" 12 ")},
                               {QStringLiteral("textYES"), QStringLiteral("YES")},
                               {QStringLiteral("textJunk"), QStringLiteral("12abc")},
                               {QStringLiteral("real"), 3.75},
                               {QStringLiteral("big"), qint64(1) << 40},
                               {QStringLiteral("data"), QByteArray("12")},
                               {QStringLiteral("list"), QVariantList{1}}});
    // Reading down the cases: " 12 " parses as 12 despite spaces, but "12abc" gives 0 and false.
    // "YES" is true but not a number. 3.75 truncates to 3. 2^40 clamps to INT_MAX as an int yet
    // prints in full as text. Data and lists give zeros and empty text.
    const struct {
        const char *key;
        int integer;
        double real;
        bool flag;
        const char *text;
    } cases[] = {
        {"text12", 12, 12.0, true, " 12 "},
        {"textYES", 0, 0.0, true, "YES"},
        {"textJunk", 0, 0.0, false, "12abc"},
        {"real", 3, 3.75, true, "3.75"},
        {"big", std::numeric_limits<int>::max(), 1099511627776.0, true, "1099511627776"},
        {"data", 0, 0.0, false, ""},
        {"list", 0, 0.0, false, ""},
        {"missing", 0, 0.0, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(defaults.integerForKey(key), c.integer);
        EXPECT_EQ(defaults.doubleForKey(key), c.real);
        EXPECT_EQ(defaults.boolForKey(key), c.flag);
        EXPECT_EQ(defaults.stringForKey(key), QString::fromLatin1(c.text));
    }
    // A getter for another container type answers empty rather than converting.
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("list")).isEmpty());
    // A number is not read as a date.
    EXPECT_FALSE(defaults.dateForKey(QStringLiteral("real")).isValid());
}

TEST(StandardUserDefaults, LivesInTheUsersConfigFolder) {
    QTemporaryDir config;
    // Sets XDG_CONFIG_HOME to a temporary folder, so the standard store's path becomes
    // predictable.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    EXPECT_EQ(UserDefaults::standardUserDefaults().filePath(),
              config.path() + "/Orvo VideoChat/defaults.plist");
}
