#pragma once

#include <QIcon>
#include <QImage>

// What a picture control holds: an image (drawn) or an icon (kept, not drawn).
class TPicture {
  public:
    const QImage &Graphic() const { return graphic_; }
    const QIcon &Icon() const { return icon_; }
    bool HasIcon() const { return !icon_.isNull(); }
    bool Empty() const { return graphic_.isNull() && icon_.isNull(); }
    // The size the picture takes on the form (the icon's largest image).
    QSize Size() const;

    void SetGraphic(const QImage &image);
    void SetIcon(const QIcon &icon);
    // An icon file (.ico) as the icon, any other file as a JPEG picture. On a file that
    // cannot be read the picture is empty and the result says why.
    QString LoadFromFile(const QString &file);

  private:
    QImage graphic_;
    QIcon icon_;
};

// Every image of an icon file, at its own size.
QIcon LoadIconFile(const QString &file);

// An icon object. Its handle is built from the picture's image nearest to the standard
// icon size (32 × 32), so the notification area shows that image whatever size it asks for.
class TIcon {
  public:
    void Assign(const TPicture *picture);
    const QIcon &Handle() const { return handle_; }
    bool Empty() const { return handle_.isNull(); }

    static constexpr int StandardSize = 32;

  private:
    QIcon handle_;
};
