/*
 * Builds a fixed test scene on a SceneWindow. It creates seven shapes with the window as argument
 * and gives each a lit material textured with the given picture or a solid colour. It places them
 * at ShelfX and ShelfY under the scene root, then adds two layers and four oriented lights.
 * shelf() sets the order that ShelfX, colourOf, materials and pictures all share. stageShape and
 * startLap are called afterwards to move a shape onto the stage layer and to turn that layer.
 */
#pragma once
// A fixture: the viewer's scene as designed (seven textured shapes on the shelf row, the
// stage layer with the cube staged on it at 10 units, the caption layer, four white lights
// with their stored orientations), built on any SceneWindow. Each shape's picture is a solid
// colour so that a test can tell the shapes apart in a frame.
#include "platform/render/SceneWindow.h"
#include "platform/scene/Scene.h"

#include <QImage>
#include <array>

struct ShelfScene {
    Cube* cube;
    Sphere* sphere;
    Cone* cone;
    RoundCube* roundCube;
    Disk* disk;
    Plane* plane;
    Text3D* text;
    Layer3D* stage;
    Layer3D* caption;
    // Stays null until startLap runs.
    FloatAnimation* lap = nullptr;
    // Indexed by shelf position, so materials[1] is the sphere's and materials[2] the cone's.
    std::array<LitMaterial*, 7> materials{};
    std::array<Light*, 4> lights{};

    // In shelf order, left to right.
    std::array<Shape3D*, 7> shelf() const { return {cube, sphere, cone, roundCube, plane, disk, text}; }
    // Follows shelf() order, where the plane (3.0) comes before the disk (6.0).
    static constexpr std::array<float, 7> ShelfX = {-9.8f, -6.52f, -3.0f, 0.0f, 3.0f, 6.0f, 9.0f};
    static constexpr float ShelfY = 8.33f;
    static QColor colourOf(int shelfIndex)
    {
        static const QColor colours[7] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220),
                                          QColor(220, 200, 30), QColor(200, 30, 200), QColor(30, 200, 200),
                                          QColor(240, 120, 20)};
        // There is no bounds check, so shelfIndex must be 0 to 6.
        return colours[shelfIndex];
    }

    // pictures: one per shelf position; null entries get the solid colour of colourOf().
    explicit ShelfScene(SceneWindow* form, std::array<QImage, 7> pictures = {})
    {
        Scene3D* root = form->scene();
        cube = new Cube(form);
        sphere = new Sphere(form);
        cone = new Cone(form);
        roundCube = new RoundCube(form);
        disk = new Disk(form);
        plane = new Plane(form);
        text = new Text3D(form);
        const auto shapes = shelf();
        for (int i = 0; i < 7; ++i) {
            // pictures is a by-value copy, so filling its null entries leaves the caller's array
            // unchanged.
            QImage& pic = pictures[i];
            if (pic.isNull()) {
                pic = QImage(64, 48, QImage::Format_RGB32);
                pic.fill(colourOf(i));
            }
            materials[i] = new LitMaterial(form);
            materials[i]->setAmbient(0xFF000000u);
            materials[i]->setTexture(pic);
            shapes[i]->setMaterialSource(materials[i]);
            // Every shape except the 3D text is two-sided.
            shapes[i]->setTwoSide(shapes[i] != text);
            shapes[i]->setParentObject(root);
            shapes[i]->position()->setPoint({ShelfX[i], ShelfY, 0});
            shapes[i]->setObjectName(QStringLiteral("shape%1").arg(i));
        }
        text->setText("ABC");
        text->setStretch(true);
        // The text's back reuses the cone's material and its shaft the sphere's, so a picture set
        // on either of those also shows on the text.
        text->setMaterialBackSource(materials[2]);
        text->setMaterialShaftSource(materials[1]);
        text->rotationAngle()->setY(352.69086f);
        text->rotationAngle()->setZ(4.41261f);

        stage = new Layer3D(form);
        stage->setParentObject(root);
        stage->setWidth(0.02f);
        stage->setHeight(0.02f);
        stage->setStyleLookup("backgroundstyle");
        caption = new Layer3D(form);
        caption->setParentObject(root);
        caption->position()->setPoint({8.20817f, 9.69459f, 0});
        caption->setWidth(4.39941f);
        caption->setHeight(1.32283f);

        const QQuaternion orientations[4] = {
            QQuaternion(0.941572f, 0.131056f, 0.171926f, 0.258275f),
            QQuaternion(-0.975420f, -0.069918f, 0.203551f, 0.047282f),
            QQuaternion(0.209080f, -0.915397f, -0.073312f, 0.336095f),
            QQuaternion(-0.847178f, 0.466725f, -0.248973f, -0.049689f)};
        for (int i = 0; i < 4; ++i) {
            lights[i] = new Light(form);
            lights[i]->setOrientation(orientations[i]);
            lights[i]->setParentObject(root);
        }
    }

    void stageShape(Shape3D* shape, float size = 10)
    {
        // Reparenting to the stage and the position set below replace the shape's shelf place.
        shape->setParentObject(stage);
        // The one size goes to all three dimensions, so 10 gives a 10 by 10 by 10 shape.
        shape->setDepth(size);
        shape->setHeight(size);
        shape->setWidth(size);
        shape->position()->setPoint({0, 0, 2.5f});
    }

    void startLap()
    {
        // Each call creates a new animation and overwrites lap, so calling it twice leaves two
        // animations on the stage.
        lap = new FloatAnimation(stage);
        lap->setParentObject(stage);
        lap->setPropertyName("RotationAngle.Y");
        lap->setStartValue(0);
        lap->setStopValue(360);
        lap->setDuration(5);
        lap->setInterpolation(EasingCurve::Circular);
        lap->setAnimationType(EasingMode::Out);
        lap->setInverse(true);
        lap->setLoop(true);
        lap->setEnabled(true);
    }
};
