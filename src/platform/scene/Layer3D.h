#pragma once
// A flat rectangle in the XY plane that carries a 2D surface: its fill colour and, when it
// hosts one, a 2D control drawn onto it at `resolution` pixels per unit. It can also parent
// 3D objects (the stage layer is the pivot of the staged shape).
#include <QPointer>
#include <QSize>
#include <QString>

#include "platform/scene/Object3D.h"

// The unnamed element that applying a style adds to a layer as its first child.
class StyleElement : public SceneObject {
    Q_OBJECT
public:
    explicit StyleElement(const QString& styleName, QObject* owner = nullptr)
        : SceneObject(owner), m_styleName(styleName) {}
    QString styleName() const { return m_styleName; }
    void setStyleName(const QString& name) { m_styleName = name; }

private:
    QString m_styleName;
};

// Depth 0 at creation (it is flat); resolution 50; fill colour white; no style.
class Layer3D : public Object3D {
    Q_OBJECT
public:
    explicit Layer3D(QObject* owner = nullptr);
    Kind kind() const override { return Kind::Layer; }

    // Pixels per unit of the 2D surface; values below 1 become 1.
    int resolution() const { return m_resolution; }
    void setResolution(int r);
    // The 2D surface in pixels: width x resolution by height x resolution, rounded, at
    // least 1 x 1 (a 4.39941 x 1.32283 layer at 50 gives 220 x 66).
    QSize surfaceSize() const;

    // `Fill.Color`: the colour of the surface where no hosted control covers it.
    Argb fillColor() const { return m_fillColor; }
    void setFillColor(Argb c);

    // `StyleLookup`. A non-empty name applies the style: an unnamed StyleElement becomes
    // child 0 (inserted before any existing child); an empty name removes that element.
    // So a styled layer's own children follow from index 1.
    QString styleLookup() const { return m_styleLookup; }
    void setStyleLookup(const QString& name);
    StyleElement* styleElement() const { return m_styleElement; }

    // The 2D control drawn on the surface (a widget, held as a QObject so that this module
    // stays free of Qt Widgets). Not one of the scene children. nullptr when none, also after
    // the control is destroyed.
    QObject* hostedControl() const { return m_hosted; }
    void setHostedControl(QObject* control);

private:
    int m_resolution = 50;
    Argb m_fillColor = AlphaColors::White;
    QString m_styleLookup;
    QPointer<StyleElement> m_styleElement;
    QPointer<QObject> m_hosted;
};
