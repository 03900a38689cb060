#pragma once
#include <QImage>
#include <QList>
#include <memory>

// The processed frames: one list object shared by the effect chooser and the editor it hands them to.
using FrameList = QList<QImage>;
using SharedFrameList = std::shared_ptr<FrameList>;
