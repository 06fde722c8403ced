/*
 * Puts the program's tray icon on the session bus as an org.kde.StatusNotifierItem. ItemAdaptor
 * answers the host's property reads from the StatusNotifierItem's icon and title and passes
 * activations to the click callback, while a given menu is served beside it by a DBusMenu. The
 * object is exported once in the constructor. Reconsider takes and drops the item's bus name as
 * the wanted callback's answer changes, checked every two seconds and after a watcher appears.
 * Taking the name offers the item to a running watcher, and change signals go out only while the
 * name is held.
 */
#include "desktop/status_notifier/status_notifier_item.h"

#include "desktop/status_notifier/dbus_menu.h"
#include "desktop/status_notifier/status_notifier_host.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QTimer>
#include <QtEndian>

#include <cstdio>

namespace status_notifier {

// (iiay): an image, ARGB32 in network byte order.
struct Pixmap {
    // Width and height in pixels; bytes holds four per pixel, row by row.
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using PixmapList = QList<Pixmap>;
// (sa(iiay)ss): icon name, icon, title, description.
struct ToolTip {
    QString iconName;
    PixmapList pixmaps;
    QString title;
    QString description;
};

} // namespace status_notifier

Q_DECLARE_METATYPE(status_notifier::Pixmap)
Q_DECLARE_METATYPE(status_notifier::ToolTip)

namespace status_notifier {

QDBusArgument &operator<<(QDBusArgument &argument, const Pixmap &pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Pixmap &pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const ToolTip &tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ToolTip &tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/StatusNotifierItem/Menu");
constexpr int kRecheckMs = 2000;
// A desktop's panel often brings its X tray a moment after its watcher: the item is offered
// only once the panel has settled, so that the desktop never shows the program twice.
constexpr int kSettleMs = 1000;

// Registered once, before the adaptor is exported, since its properties carry these types.
void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<PixmapList>();
        qDBusRegisterMetaType<ToolTip>();
        return true;
    }();
    (void)registered;
}

// The icon at the sizes trays draw, each pixel's ARGB as a big-endian word.
PixmapList PixmapsOf(const QIcon &icon) {
    QList<QSize> sizes = icon.availableSizes();
    // An icon that lists no sizes is drawn at these common tray sizes instead.
    if (sizes.isEmpty()) sizes = {{16, 16}, {22, 22}, {32, 32}, {48, 48}};
    PixmapList pixmaps;
    for (const QSize &size : sizes) {
        // Drawn at device pixel ratio 1 so the image is in pixels; the image's own size is used
        // below, as it may differ from the size asked.
        const QImage image = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) continue;
        Pixmap pixmap{image.width(), image.height(), QByteArray(image.width() * image.height() * 4, '\0')};
        auto *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            // ARGB32 keeps each pixel as a native-endian 0xAARRGGBB word, so writing it big-endian
            // gives the bytes A, R, G, B on any host. Example: 0x80FF0000 becomes 80 FF 00 00.
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian<quint32>(line[x], out);
        }
        pixmaps << pixmap;
    }
    return pixmaps;
}

} // namespace

class ItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ Empty)
    Q_PROPERTY(QString IconName READ Empty)
    Q_PROPERTY(status_notifier::PixmapList IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(status_notifier::PixmapList OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(status_notifier::PixmapList AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(status_notifier::ToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)

  public:
    explicit ItemAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), item_(item) {
        // Tell sends the change signals by hand from the item's path; the signals declared below
        // describe the interface.
        setAutoRelaySignals(false);
    }

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const { return QCoreApplication::applicationName(); }
    QString Title() const { return item_->Title(); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString Empty() const { return {}; }
    // Converted anew on every read, so SetIcon only has to announce the change.
    status_notifier::PixmapList IconPixmap() const { return PixmapsOf(item_->Icon()); }
    status_notifier::PixmapList NoPixmaps() const { return {}; }
    status_notifier::ToolTip ToolTip() const { return {{}, {}, item_->Title(), {}}; }
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(item_->MenuPath()); }

  public slots:
    // Coordinates are not used; each activation reaches the click callback with its kind only.
    void Activate(int, int) { item_->Clicked(StatusNotifierItem::Click::Primary); }
    void SecondaryActivate(int, int) { item_->Clicked(StatusNotifierItem::Click::Secondary); }
    void ContextMenu(int, int) { item_->Clicked(StatusNotifierItem::Click::Context); }
    void Scroll(int, const QString &) {}

  signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

  private:
    StatusNotifierItem *item_;
};

} // namespace status_notifier

// Without a session bus the item stays off the bus and watcher_ stays null, which the destructor
// relies on. The name joins the process id and a per-process count: the second item of process
// 4242 asks for org.kde.StatusNotifierItem-4242-2.
StatusNotifierItem::StatusNotifierItem(const QIcon &icon, const QString &title, QMenu *menu,
                                       std::function<void(Click)> clicked, std::function<bool()> wanted,
                                       QObject *parent)
    : QObject(parent), icon_(icon), title_(title), clicked_(std::move(clicked)), wanted_(std::move(wanted)) {
    status_notifier::RegisterTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    static int count = 0;
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++count);
    new status_notifier::ItemAdaptor(this);
    if (menu) menu_ = new DBusMenu(menu, bus, status_notifier::kMenuPath, this);
    // On failure nothing more is set up: no service watcher, no timer, and the name is never
    // taken.
    if (!bus.registerObject(status_notifier::kItemPath, this, QDBusConnection::ExportAdaptors)) {
        std::fprintf(stderr, "ruvo: cannot put the tray item on D-Bus: %s\n", qPrintable(bus.lastError().message()));
        return;
    }
    // A watcher that starts later (a tray started after the program, or started again) is
    // offered the item then.
    watcher_ = new QDBusServiceWatcher(status_notifier::kWatcher, bus,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        QTimer::singleShot(status_notifier::kSettleMs, this, [this] {
            const bool wasOnBus = onBus_;
            Reconsider(); // offers the item as it comes on the bus
            // Reconsider offers only when it takes the name, so an item already on the bus is
            // offered here to the new watcher.
            if (wasOnBus && onBus_) OfferToWatcher();
        });
    });
    // An X tray comes and goes unannounced: asked as often as the program asks after its tray.
    auto *recheck = new QTimer(this);
    connect(recheck, &QTimer::timeout, this, &StatusNotifierItem::Reconsider);
    recheck->start(status_notifier::kRecheckMs);
    Reconsider();
}

StatusNotifierItem::~StatusNotifierItem() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // watcher_ is null when the constructor stopped early, so there is nothing to take down.
    if (!watcher_ || !bus.isConnected()) return;
    // The watcher drops the item as its name goes.
    if (onBus_) bus.unregisterService(service_);
    bus.unregisterObject(status_notifier::kItemPath);
}

// On the bus under its name while wanted; off it (and so out of the watcher's list) otherwise.
void StatusNotifierItem::Reconsider() {
    // With no wanted callback the item is always wanted. Only a change of answer acts, by taking
    // or dropping the name.
    const bool wanted = !wanted_ || wanted_();
    if (wanted == onBus_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!wanted) {
        bus.unregisterService(service_);
        onBus_ = false;
        return;
    }
    // A failed name request leaves onBus_ false, so the next timer tick tries again.
    if (!bus.registerService(service_)) {
        std::fprintf(stderr, "ruvo: cannot take the tray item's name on D-Bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return;
    }
    onBus_ = true;
    // With no watcher running yet, the service watcher offers the item once one appears.
    if (bus.interface() && bus.interface()->isServiceRegistered(status_notifier::kWatcher)) OfferToWatcher();
}

QString StatusNotifierItem::MenuPath() const {
    return menu_ ? status_notifier::kMenuPath : QStringLiteral("/NO_DBUSMENU");
}

void StatusNotifierItem::Clicked(Click click) const {
    if (clicked_) clicked_(click);
}

// Signals even for the same icon; IconPixmap is rebuilt on the host's next read.
void StatusNotifierItem::SetIcon(const QIcon &icon) {
    icon_ = icon;
    Tell("NewIcon");
}

void StatusNotifierItem::SetTitle(const QString &title) {
    if (title == title_) return;
    // The title is also the tooltip's text, so both change signals go out.
    title_ = title;
    Tell("NewTitle");
    Tell("NewToolTip");
}

void StatusNotifierItem::Tell(const char *signal) {
    // While the name is not held, nothing is sent.
    if (!onBus_) return;
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        status_notifier::kItemPath, QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(signal)));
}

void StatusNotifierItem::OfferToWatcher() {
    // Marks the offer first, so ProgramItemShownByHost gives the watcher a moment to list the
    // item. The call is asynchronous: the program never waits for the watcher, and a refusal is
    // only logged.
    ProgramItemOffered();
    QDBusMessage offer = QDBusMessage::createMethodCall(status_notifier::kWatcher,
                                                        QStringLiteral("/StatusNotifierWatcher"),
                                                        status_notifier::kWatcher,
                                                        QStringLiteral("RegisterStatusNotifierItem"));
    offer << service_;
    auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(offer), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *call) {
        if (call->isError())
            std::fprintf(stderr, "ruvo: the tray watcher refused the item: %s\n",
                         qPrintable(call->error().message()));
        call->deleteLater();
    });
}

#include "status_notifier_item.moc"
