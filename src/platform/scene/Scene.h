#pragma once
// The whole scene model in one include.
#include "platform/scene/AlphaColor.h"
#include "platform/scene/Object3D.h"
#include "platform/scene/Easing.h"
#include "platform/scene/FloatAnimation.h"
#include "platform/scene/Layer3D.h"
#include "platform/scene/Light.h"
#include "platform/scene/Materials.h"
#include "platform/scene/Shapes.h"
