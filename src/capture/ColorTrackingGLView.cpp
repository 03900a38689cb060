#include "capture/ColorTrackingGLView.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSurfaceFormat>
#include <cstring>

ColorTrackingGLView::ColorTrackingGLView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ColorTrackingGLView::~ColorTrackingGLView()
{
    if (m_context && makeCurrent()) {
        m_fbo.reset();
        m_context->doneCurrent();
    }
}

ColorTrackingGLView *ColorTrackingGLView::initWithFrame(const QRect &frame, QWidget *parent, QString *error)
{
    auto fail = [error](const QString &why) -> ColorTrackingGLView * {
        if (error)
            *error = why;
        return nullptr;
    };
    std::unique_ptr<ColorTrackingGLView> view(new ColorTrackingGLView(nullptr));
    view->setGeometry(frame);
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGLES);
    fmt.setVersion(2, 0);
    fmt.setRedBufferSize(8);
    fmt.setGreenBufferSize(8);
    fmt.setBlueBufferSize(8);
    fmt.setAlphaBufferSize(8);
    view->m_context = std::make_unique<QOpenGLContext>();
    view->m_context->setFormat(fmt);
    if (!view->m_context->create() || !view->m_context->isOpenGLES())
        return fail(QStringLiteral("OpenGL ES 2.0 is not available"));
    view->m_surface = std::make_unique<QOffscreenSurface>();
    view->m_surface->setFormat(view->m_context->format());
    view->m_surface->create();
    if (!view->m_surface->isValid() || !view->makeCurrent())
        return fail(QStringLiteral("the OpenGL ES 2.0 context cannot be made current"));
    if (!view->createFramebuffers())
        return fail(QStringLiteral("the OpenGL framebuffer is incomplete"));
    view->setParent(parent);
    view->setGeometry(frame);
    return view.release();
}

bool ColorTrackingGLView::makeCurrent()
{
    return m_context && m_surface && m_context->makeCurrent(m_surface.get());
}

bool ColorTrackingGLView::createFramebuffers()
{
    if (!makeCurrent())
        return false;
    QOpenGLFunctions *gl = m_context->functions();
    gl->glDisable(GL_DEPTH_TEST);
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(width(), height());
    if (!m_fbo->isValid() || !m_fbo->bind()) {
        m_fbo.reset();
        return false;
    }
    backingWidth = m_fbo->width();
    backingHeight = m_fbo->height();
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    return complete;
}

void ColorTrackingGLView::destroyFramebuffer()
{
    if (makeCurrent())
        m_fbo.reset();
    backingWidth = backingHeight = 0;
}

void ColorTrackingGLView::setDisplayFramebuffer()
{
    if (!m_context || !makeCurrent())
        return;
    if (!m_fbo)
        createFramebuffers();
    if (!m_fbo)
        return;
    m_fbo->bind();
    m_context->functions()->glViewport(0, 0, backingWidth, backingHeight);
}

bool ColorTrackingGLView::presentFramebuffer()
{
    if (!m_context || !m_fbo || !makeCurrent())
        return false;
    m_presented = m_fbo->toImage();
    update();
    return true;
}

QByteArray ColorTrackingGLView::glToUIImage()
{
    if (!m_fbo || !makeCurrent())
        return {};
    buffer.resize(kBlockBytes);
    m_fbo->bind();
    QOpenGLFunctions *gl = m_context->functions();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, kReadBackY, kBlockSide, kBlockSide, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    // A fresh block would be faulted in page by page on every grab; a block nobody holds any more is
    // filled again instead.
    QByteArray *block = nullptr;
    for (QByteArray &b : m_blocks)
        if (b.isDetached()) {
            block = &b;
            break;
        }
    if (!block && m_blocks.size() < kKeptBlocks)
        block = &m_blocks.emplace_back(kBlockBytes, Qt::Uninitialized);
    if (!block)
        return QByteArray(reinterpret_cast<const char *>(buffer.data()), kBlockBytes);
    std::memcpy(block->data(), buffer.data(), kBlockBytes);
    return *block;
}

QImage ColorTrackingGLView::imageWithBuffer(const QByteArray &block)
{
    if (block.size() != kBlockBytes)
        return {};
    QImage img(kBlockSide, kBlockSide, QImage::Format_RGBX8888);
    const int row = kBlockSide * 4;
    for (int i = 0; i < kBlockSide; ++i) {
        const uchar *src = reinterpret_cast<const uchar *>(block.constData()) + i * row;
        uchar *dst = img.scanLine(kBlockSide - 1 - i);
        std::memcpy(dst, src, row);
        for (int x = 3; x < row; x += 4)
            dst[x] = 0xff;
    }
    return img;
}

void ColorTrackingGLView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_presented.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), m_presented);
}
