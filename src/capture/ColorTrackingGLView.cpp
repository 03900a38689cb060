/*
 * Runs an OpenGL ES 2.0 context on an offscreen surface and renders camera frames into a
 * framebuffer object the size of the widget. initWithFrame builds the context, the surface and the
 * framebuffer in that order and returns null at the first failure. loadPrograms must succeed
 * before drawCameraFrame draws anything. Each frame is uploaded to a temporary texture, drawn as a
 * rotated quad through the back or front shader, then copied out of the framebuffer into
 * m_presented, which paintEvent scales onto the widget. glToUIImage copies a fixed 640-pixel
 * square of the framebuffer into reusable shared blocks, and imageWithBuffer turns such a block
 * into an upright image.
 */
#include "capture/ColorTrackingGLView.h"

#include "platform/store/Bundle.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSurfaceFormat>
#include <cstring>

namespace {
// The quad turns the camera's landscape frame a quarter turn clockwise to fill the portrait view.
const float squareVertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// Paired in order with squareVertices for a four-vertex strip. The view's bottom-left corner
// samples (1,1), bottom-right (1,0), top-left (0,1) and top-right (0,0).
const float textureVertices[] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// These locations are bound by name in loadPrograms before linking, and drawCameraFrame feeds its
// arrays to the same numbers.
enum Attrib { ATTRIB_VERTEX = 0, ATTRIB_TEXTUREPOSITON = 1, ATTRIB_ISFRONTCAM = 4 };

#ifndef GL_BGRA_EXT
// Supplies the BGRA extension token when the GL headers lack it. It is used only after
// hasExtension confirms support.
#define GL_BGRA_EXT 0x80E1
#endif
} // namespace

ColorTrackingGLView::ColorTrackingGLView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fills nine (x, y) pairs at index 3*i+j. The x values for i = 0, 1, 2 are -0.00625, -0.003125
    // and 0. The y values for j = 0, 1, 2 are -0.004166667, -0.0020833333 and 0. drawCameraFrame
    // passes them as the tc_offset array of 9 two-component values.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_tcOffset[2 * (3 * i + j)] = i * 0.003125f - 0.00625f;
            m_tcOffset[2 * (3 * i + j) + 1] = j * 0.0020833334f - 0.004166667f;
        }
    }
}

ColorTrackingGLView::~ColorTrackingGLView()
{
    // GL objects are released while their own context is current; the context is then released
    // before the members holding it are destroyed.
    if (m_context && makeCurrent()) {
        m_backProgram.reset();
        m_frontProgram.reset();
        m_fbo.reset();
        m_context->doneCurrent();
    }
}

bool ColorTrackingGLView::loadPrograms(QString *error)
{
    if (!makeCurrent()) {
        if (error)
            *error = QStringLiteral("the OpenGL ES 2.0 context cannot be made current");
        return false;
    }
    // An empty path from the bundle for either stage counts as a failure, like a compile or link
    // error.
    auto build = [](const QString &name) -> std::unique_ptr<QOpenGLShaderProgram> {
        auto program = std::make_unique<QOpenGLShaderProgram>();
        const QString vertex = platform::Bundle::path(name, QStringLiteral("vsh"));
        const QString fragment = platform::Bundle::path(name, QStringLiteral("fsh"));
        if (vertex.isEmpty() || fragment.isEmpty() ||
            !program->addShaderFromSourceFile(QOpenGLShader::Vertex, vertex) ||
            !program->addShaderFromSourceFile(QOpenGLShader::Fragment, fragment))
            return nullptr;
        // Attribute bindings only take effect at link time, so they must come before link().
        program->bindAttributeLocation("position", ATTRIB_VERTEX);
        program->bindAttributeLocation("isfrontcam", ATTRIB_ISFRONTCAM);
        program->bindAttributeLocation("inputTextureCoordinate", ATTRIB_TEXTUREPOSITON);
        if (!program->link())
            return nullptr;
        return program;
    };
    m_backProgram = build(QStringLiteral("DirectDisplayShader"));
    m_frontProgram = build(QStringLiteral("DirectDisplayShaderFront"));
    // Both programs are kept or neither is, so drawCameraFrame never finds only one camera's
    // shader.
    if (m_backProgram && m_frontProgram)
        return true;
    m_backProgram.reset();
    m_frontProgram.reset();
    if (error)
        *error = QStringLiteral("the preview shaders cannot be built");
    return false;
}

void ColorTrackingGLView::drawCameraFrame(const QImage &frame, bool frontCamera)
{
    if (frame.isNull() || !makeCurrent())
        return;
    QOpenGLFunctions *gl = m_context->functions();
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // An alignment of 4 matches QImage rows, which with four bytes per pixel carry no padding.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // RGB32 passes as it is because its memory layout matches ARGB32, with the fourth byte set to
    // 0xff.
    const QImage bgra = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32);
    // With the BGRA extension the bytes go up unchanged. Otherwise the frame is converted once
    // more to RGBA8888 on the CPU.
    if (m_context->hasExtension(QByteArrayLiteral("GL_EXT_texture_format_BGRA8888"))) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, frame.width(), frame.height(), 0, GL_BGRA_EXT,
                         GL_UNSIGNED_BYTE, bgra.constBits());
    } else {
        const QImage rgba = bgra.convertToFormat(QImage::Format_RGBA8888);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width(), frame.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, rgba.constBits());
    }

    // Binds the framebuffer and sets the viewport, re-creating the framebuffer if it was
    // destroyed.
    setDisplayFramebuffer();
    QOpenGLShaderProgram *program = frontCamera ? m_frontProgram.get() : m_backProgram.get();
    // If no program exists or binding fails, nothing is drawn or presented, but the texture is
    // still deleted below.
    if (program && program->bind()) {
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        program->setUniformValue("videoFrame", 0);
        program->setUniformValueArray("tc_offset", m_tcOffset, 9, 2);
        // Unbinding any array buffer makes the attribute pointers below read the client-side
        // arrays.
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        program->setAttributeArray(ATTRIB_VERTEX, squareVertices, 2);
        program->enableAttributeArray(ATTRIB_VERTEX);
        program->setAttributeArray(ATTRIB_TEXTUREPOSITON, textureVertices, 2);
        program->enableAttributeArray(ATTRIB_TEXTUREPOSITON);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        presentFramebuffer();
    }
    // A texture is made and deleted for every frame, so no texture outlives drawCameraFrame.
    gl->glDeleteTextures(1, &texture);
}

ColorTrackingGLView *ColorTrackingGLView::initWithFrame(const QRect &frame, QWidget *parent, QString *error)
{
    auto fail = [error](const QString &why) -> ColorTrackingGLView * {
        if (error)
            *error = why;
        return nullptr;
    };
    // The view has no parent until everything succeeds, so each early return lets the unique_ptr
    // delete it without a parent also owning it.
    std::unique_ptr<ColorTrackingGLView> view(new ColorTrackingGLView(nullptr));
    // The geometry is set first because createFramebuffers sizes the framebuffer from width() and
    // height().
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
    // create() can succeed with desktop OpenGL, so the context is also required to be ES.
    if (!view->m_context->create() || !view->m_context->isOpenGLES())
        return fail(QStringLiteral("OpenGL ES 2.0 is not available"));
    view->m_surface = std::make_unique<QOffscreenSurface>();
    // The surface takes the format the context actually got, not the one requested.
    view->m_surface->setFormat(view->m_context->format());
    view->m_surface->create();
    if (!view->m_surface->isValid() || !view->makeCurrent())
        return fail(QStringLiteral("the OpenGL ES 2.0 context cannot be made current"));
    if (!view->createFramebuffers())
        return fail(QStringLiteral("the OpenGL framebuffer is incomplete"));
    // The geometry is applied again after reparenting, the same frame as before.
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
    // The framebuffer is as big as the widget; backingWidth and backingHeight then take its real
    // size.
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(width(), height());
    if (!m_fbo->isValid() || !m_fbo->bind()) {
        m_fbo.reset();
        return false;
    }
    backingWidth = m_fbo->width();
    backingHeight = m_fbo->height();
    // The result is the completeness check, but the framebuffer stays set even when it is
    // incomplete.
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    return complete;
}

void ColorTrackingGLView::destroyFramebuffer()
{
    if (makeCurrent())
        m_fbo.reset();
    // The backing size is zeroed even when the context cannot be made current.
    backingWidth = backingHeight = 0;
}

void ColorTrackingGLView::setDisplayFramebuffer()
{
    if (!m_context || !makeCurrent())
        return;
    // A framebuffer removed by destroyFramebuffer is rebuilt here on the next draw.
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
    // The rendered framebuffer is copied to a QImage, and the repaint scheduled by update() shows
    // that copy.
    m_presented = m_fbo->toImage();
    update();
    return true;
}

QByteArray ColorTrackingGLView::glToUIImage()
{
    if (!m_fbo || !makeCurrent())
        return {};
    // 640 x 640 x 4 gives 1,638,400 bytes of RGBA.
    buffer.resize(kBlockBytes);
    m_fbo->bind();
    QOpenGLFunctions *gl = m_context->functions();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reads rows 80 to 719 counted from the bottom, 640 pixels wide, bottom row first as GL
    // returns them.
    gl->glReadPixels(0, kReadBackY, kBlockSide, kBlockSide, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    // A fresh block would be faulted in page by page on every grab; a block nobody holds any more is
    // filled again instead.
    QByteArray *block = nullptr;
    // A detached block is referenced only by m_blocks, meaning every earlier caller's copy is
    // gone, so it can be overwritten.
    for (QByteArray &b : m_blocks)
        if (b.isDetached()) {
            block = &b;
            break;
        }
    // A new block is added only while fewer than kKeptBlocks exist; emplace_back may move the
    // others, but block then points at the new element.
    if (!block && m_blocks.size() < kKeptBlocks)
        block = &m_blocks.emplace_back(kBlockBytes, Qt::Uninitialized);
    // When all 20 blocks are still held, the caller gets a fresh copy that is not kept.
    if (!block)
        return QByteArray(reinterpret_cast<const char *>(buffer.data()), kBlockBytes);
    std::memcpy(block->data(), buffer.data(), kBlockBytes);
    // Returning by value shares the block with the caller, so it stays attached until the caller
    // drops it.
    return *block;
}

QImage ColorTrackingGLView::imageWithBuffer(const QByteArray &block)
{
    if (block.size() != kBlockBytes)
        return {};
    // Format_RGBX8888 matches the block's R, G, B byte order, with the fourth byte forced opaque
    // below.
    QImage img(kBlockSide, kBlockSide, QImage::Format_RGBX8888);
    const int row = kBlockSide * 4;
    for (int i = 0; i < kBlockSide; ++i) {
        const uchar *src = reinterpret_cast<const uchar *>(block.constData()) + i * row;
        // Block row i, which GL counted from the bottom, becomes scanline 639 - i, so the image
        // comes out upright.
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
    // The view is black until the first frame has been presented; after that, the last presented
    // image is stretched over the whole widget.
    if (m_presented.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), m_presented);
}
