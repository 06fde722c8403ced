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

  private:
    QImage graphic_;
    QIcon icon_;
};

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
