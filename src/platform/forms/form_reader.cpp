/*
 * Builds a form's objects from XML form data. The whole file is read into a tree of Node values
 * first, and a Reader then walks it. The Reader creates each control under its parent, sets
 * properties through Qt's property system, and fills grids with columns. Menu items, tab order and
 * event bindings refer to objects by name, so they are applied only once every object exists. Any
 * fault in the data throws an Exception whose message begins with "Form data:".
 */
#include "forms/form_reader.h"

#include "forms/controls.h"
#include "forms/dbgrid.h"
#include "forms/graphics.h"
#include "forms/menus.h"
#include "forms/published_events.h"
#include "sysutils/exceptions.h"

#include <QFile>
#include <QFont>
#include <QMetaProperty>
#include <QRect>
#include <QXmlStreamReader>
#include <functional>
#include <vector>

namespace {

// One element of the form data with what it holds.
struct Node {
    QString tag;
    QXmlStreamAttributes attributes;
    QString text;
    // Kept in document order; Child() returns only the first child with a tag.
    std::vector<Node> children;

    QString Attribute(const char *name) const { return attributes.value(QLatin1String(name)).toString(); }
    const Node *Child(const char *childTag) const {
        for (const Node &child : children)
            if (child.tag == QLatin1String(childTag)) return &child;
        return nullptr;
    }
    QString ChildText(const char *childTag) const {
        const Node *child = Child(childTag);
        return child ? child->text.trimmed() : QString();
    }
};

// Reads the element the stream stands on and recurses into each child, so it returns at this
// element's end tag. The text gathers every character run, including whitespace between children,
// which is why callers trim it. An Invalid token stops the loop and leaves the error check to the
// caller.
Node ReadNode(QXmlStreamReader &xml) {
    Node node{xml.name().toString(), xml.attributes(), {}, {}};
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.isEndElement()) {
        if (xml.isStartElement())
            node.children.push_back(ReadNode(xml));
        else if (xml.isCharacters())
            node.text += xml.text();
    }
    return node;
}

// Marked noreturn so value-returning functions may end with a call to it.
[[noreturn]] void Fail(const QString &what) {
    throw Exception(QStringLiteral("Form data: %1").arg(what));
}

// The classes form data may name, each made with its parent widget and its owning form.
QObject *MakeObject(const QString &className, QWidget *parent, TForm *form) {
    using Maker = std::function<QObject *(QWidget *, TForm *)>;
    // Matched by exact class name; a popup menu is owned by the form, not by the control it is
    // declared in.
    static const std::pair<const char *, Maker> classes[] = {
        {"TImage", [](QWidget *p, TForm *) { return new TImage(p); }},
        {"TSpeedButton", [](QWidget *p, TForm *) { return new TSpeedButton(p); }},
        {"TLabel", [](QWidget *p, TForm *) { return new TLabel(p); }},
        {"TEdit", [](QWidget *p, TForm *) { return new TEdit(p); }},
        {"TBitBtn", [](QWidget *p, TForm *) { return new TBitBtn(p); }},
        {"TDBGrid", [](QWidget *p, TForm *) { return new TDBGrid(p); }},
        {"TPopupMenu", [](QWidget *, TForm *f) { return new TPopupMenu(f); }},
    };
    for (const auto &[name, make] : classes)
        if (className == QLatin1String(name)) return make(parent, form);
    Fail(QStringLiteral("no control class %1").arg(className));
}

int ToInt(const Node &node) {
    bool ok = false;
    // Surrounding spaces are allowed, as in " 12 "; empty or non-numeric text fails.
    const int value = node.text.trimmed().toInt(&ok);
    if (!ok) Fail(QStringLiteral("%1 is not a number").arg(node.text));
    return value;
}

// A property's value as Qt holds it; enumerations and sets stay names until the property's
// type is known.
QVariant ValueOf(const Node &value, int pixelsPerInch) {
    const QString &tag = value.tag;
    const QString text = value.text.trimmed();
    // Only the exact text true gives true; anything else, even True, gives false.
    if (tag == QLatin1String("bool")) return text == QLatin1String("true");
    if (tag == QLatin1String("number")) return ToInt(value);
    // A string keeps its text as written, spaces included; the other three kinds are trimmed.
    if (tag == QLatin1String("string") || tag == QLatin1String("cstring") || tag == QLatin1String("enum") ||
        tag == QLatin1String("set"))
        return tag == QLatin1String("string") ? value.text : text;
    if (tag == QLatin1String("rect")) {
        // A missing coordinate gives empty text, which ToInt rejects.
        const auto part = [&](const char *name) { return ToInt(Node{{}, {}, value.ChildText(name), {}}); };
        return QRect(part("x"), part("y"), part("width"), part("height"));
    }
    if (tag == QLatin1String("font")) {
        QFont font;
        if (value.Child("family")) font.setFamily(value.ChildText("family"));
        // For example, 9 points at a density of 96 become qRound(9 * 96 / 72.0) = 12 pixels, and
        // at 120 they become 15. With no density known, the point size is set as it stands.
        if (const Node *size = value.Child("pointsize")) {
            // Sizes were designed at the form's density: a point is PixelsPerInch / 72 pixels.
            if (pixelsPerInch > 0)
                font.setPixelSize(qRound(ToInt(*size) * pixelsPerInch / 72.0));
            else
                font.setPointSize(ToInt(*size));
        }
        // Each style changes only when its element is present; otherwise QFont's default stays.
        if (value.Child("bold")) font.setBold(value.ChildText("bold") == QLatin1String("true"));
        if (value.Child("italic")) font.setItalic(value.ChildText("italic") == QLatin1String("true"));
        if (value.Child("underline"))
            font.setUnderline(value.ChildText("underline") == QLatin1String("true"));
        return font;
    }
    Fail(QStringLiteral("no value of kind %1").arg(tag));
}

void SetProperty(QObject *object, const Node &property, int pixelsPerInch) {
    const QString name = property.Attribute("name");
    if (property.children.size() != 1)
        Fail(QStringLiteral("%1.%2 holds no single value").arg(object->objectName(), name));
    const QMetaObject *meta = object->metaObject();
    // Found by name in the meta-object, so only declared properties, inherited ones included, can
    // be set.
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0) Fail(QStringLiteral("%1 has no property %2").arg(object->objectName(), name));
    const QMetaProperty target = meta->property(index);
    QVariant value = ValueOf(property.children.front(), pixelsPerInch);
    const Node &kind = property.children.front();
    // Names become numbers only here, once the target type is known. An enum property takes one
    // key, a flag property a combination such as A|B, and any other property is read as a colour
    // identifier.
    if (kind.tag == QLatin1String("enum") || kind.tag == QLatin1String("set")) {
        bool ok = false;
        if (target.isEnumType()) {
            const QMetaEnum names = target.enumerator();
            const QByteArray key = value.toString().toLatin1();
            value = names.isFlag() ? names.keysToValue(key.constData(), &ok)
                                   : names.keyToValue(key.constData(), &ok);
        } else {
            TColor color = 0;
            ok = IdentToColor(value.toString(), color);
            value = QVariant::fromValue(color);
        }
        if (!ok)
            Fail(QStringLiteral("%1.%2 cannot be %3").arg(object->objectName(), name, kind.text.trimmed()));
    }
    if (!target.write(object, value))
        Fail(QStringLiteral("%1.%2 cannot be %3").arg(object->objectName(), name, kind.text.trimmed()));
}

// Lives for one ReadFormData call only, since it holds a reference to the caller's handlers.
class Reader {
  public:
    Reader(TForm *form, const THandlers &handlers) : form_(form), handlers_(handlers) {}

    void Read(const Node &ui) {
        const Node *root = ui.Child("widget");
        if (!root) Fail(QStringLiteral("no form"));
        // The density is read before any property is set, so fonts are scaled alike wherever
        // PixelsPerInch appears among the properties.
        for (const Node &child : root->children)
            if (child.tag == QLatin1String("property") &&
                child.Attribute("name") == QLatin1String("PixelsPerInch"))
                pixelsPerInch_ = ToInt(child.children.at(0));
        // Named first so that Find can resolve references to the form itself, such as connection
        // receivers.
        form_->setObjectName(root->Attribute("name"));
        ReadObject(*root, form_);
        // Menus are filled only after every item exists, in the order the menus listed them.
        for (const auto &[container, item] : itemsToAdd_)
            AddItem(container, item);
        // Tab stops and connections sit beside the form element and are read after every object
        // was made.
        for (const Node &part : ui.children) {
            if (part.tag == QLatin1String("tabstops")) ReadTabStops(part);
            if (part.tag == QLatin1String("connections")) ReadConnections(part);
        }
    }

  private:
    // Properties first, then what the object holds: its controls, columns and menu items.
    void ReadObject(const Node &node, QObject *object) {
        for (const Node &child : node.children) {
            if (child.tag != QLatin1String("property")) continue;
            if (object == form_ && child.Attribute("name") == QLatin1String("geometry") &&
                !child.children.empty())
                // As in Qt's own forms, the window takes its size only; its designed place is
                // replaced by the first placement, and a window moved before it is mapped
                // keeps that place against the window manager.
                form_->resize(ValueOf(child.children.front(), pixelsPerInch_).toRect().size());
            else
                SetProperty(object, child, pixelsPerInch_);
        }
        for (const Node &child : node.children) {
            if (child.tag == QLatin1String("widget")) {
                // The enclosing object becomes the parent when it is a widget; otherwise the
                // parent is null.
                QObject *made = MakeObject(child.Attribute("class"), qobject_cast<QWidget *>(object), form_);
                made->setObjectName(child.Attribute("name"));
                ReadObject(child, made);
            } else if (child.tag == QLatin1String("action")) {
                // Menu items belong to the form wherever they are declared, and menus take them
                // later through addaction.
                auto *item = new TMenuItem(form_);
                item->setObjectName(child.Attribute("name"));
                ReadObject(child, item);
            } else if (child.tag == QLatin1String("column")) {
                QObject *column = nullptr;
                // The grid makes each column itself through an invokable AddColumn that returns
                // it; an object without that method fails.
                if (!QMetaObject::invokeMethod(object, "AddColumn", Qt::DirectConnection,
                                               Q_RETURN_ARG(QObject *, column)))
                    Fail(QStringLiteral("%1 takes no columns").arg(object->objectName()));
                ReadObject(child, column);
            } else if (child.tag == QLatin1String("addaction")) {
                // Items may be declared after the menu that lists them.
                itemsToAdd_.emplace_back(object, child.Attribute("name"));
            } else if (child.tag != QLatin1String("property")) {
                Fail(QStringLiteral("%1 cannot hold %2").arg(object->objectName(), child.tag));
            }
        }
    }

    QObject *Find(const QString &name) const {
        if (name == form_->objectName()) return form_;
        // Searches every descendant; if two objects share a name, only one of them is returned.
        QObject *found = form_->findChild<QObject *>(name);
        if (!found) Fail(QStringLiteral("nothing named %1").arg(name));
        return found;
    }

    void AddItem(QObject *container, const QString &name) const {
        bool added = false;
        // The container's invokable AddItem decides whether the object fits; a missing method or a
        // false result both fail.
        if (!QMetaObject::invokeMethod(container, "AddItem", Qt::DirectConnection, Q_RETURN_ARG(bool, added),
                                       Q_ARG(QObject *, Find(name))) ||
            !added)
            Fail(QStringLiteral("%1 cannot hold %2").arg(container->objectName(), name));
    }

    void ReadTabStops(const Node &tabStops) const {
        QWidget *previous = nullptr;
        // Stops are chained in pairs, so a, b, c puts a before b and b before c; a single stop
        // changes nothing.
        for (const Node &stop : tabStops.children) {
            auto *widget = qobject_cast<QWidget *>(Find(stop.text.trimmed()));
            if (!widget) Fail(QStringLiteral("%1 is no control").arg(stop.text.trimmed()));
            if (previous) QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }

    // sender's event (`signal`) gets the handler named by `slot`; the receiver is the form.
    void ReadConnections(const Node &connections) const {
        for (const Node &connection : connections.children) {
            const QString sender = connection.ChildText("sender");
            const QString event = connection.ChildText("signal");
            const QString handler = connection.ChildText("slot");
            // Handlers must belong to the form being read, so any other receiver is refused.
            if (Find(connection.ChildText("receiver")) != form_)
                Fail(QStringLiteral("%1 is bound to another form's handler").arg(sender));
            const auto bound = handlers_.find(handler);
            if (bound == handlers_.end()) Fail(QStringLiteral("no handler %1").arg(handler));
            if (!BindEvent(Find(sender), event, bound->second))
                Fail(QStringLiteral("%1 has no event %2").arg(sender, event));
        }
    }

    TForm *form_;
    const THandlers &handlers_;
    // Zero until the data names a density; fonts then keep their point sizes unscaled.
    int pixelsPerInch_ = 0;
    // Each menu paired with the name of an item it lists, held until every object exists.
    std::vector<std::pair<QObject *, QString>> itemsToAdd_;
};

} // namespace

void ReadFormData(TForm *form, const QString &fileName, const THandlers &handlers) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) Fail(QStringLiteral("%1 cannot be opened").arg(fileName));
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("ui"))
        Fail(QStringLiteral("%1 is not form data").arg(fileName));
    // The whole file is parsed before any object is made, so malformed XML fails with the form
    // untouched.
    const Node ui = ReadNode(xml);
    if (xml.hasError()) Fail(QStringLiteral("%1: %2").arg(fileName, xml.errorString()));
    Reader(form, handlers).Read(ui);
}

// Throws the same form data Exception, naming the component.
void MissingComponent(const QString &name) {
    Fail(QStringLiteral("no component %1 of its class").arg(name));
}
