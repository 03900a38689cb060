#pragma once
#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

class QOpenGLContext;
class QOffscreenSurface;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

// The live preview: an OpenGL ES 2.0 context drawing into an offscreen framebuffer of the view's size,
// shown by drawing what was last presented. Camera frames are drawn through the bundle's display shaders,
// a quarter turn to fill the portrait view. Frames are read back from its capture square.
class ColorTrackingGLView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBlockSide = 640;
    static constexpr int kBlockBytes = kBlockSide * kBlockSide * 4;
    static constexpr int kReadBackY = 80;

    // Null when the context or the framebuffer cannot be made; `error` then says why.
    static ColorTrackingGLView *initWithFrame(const QRect &frame, QWidget *parent, QString *error = nullptr);
    ~ColorTrackingGLView() override;

    bool createFramebuffers();
    void destroyFramebuffer();
    void setDisplayFramebuffer();
    bool presentFramebuffer();
    // The capture square (rows 80 to 719 from the bottom) as 1,638,400 RGBA bytes, bottom row first.
    QByteArray glToUIImage();
    // A 640 x 640 upright image from such a block (rows reversed, the fourth byte ignored); null when the
    // block is not of that size.
    static QImage imageWithBuffer(const QByteArray &block);

    // Builds the display shaders of the back and the front camera; false, with `error` saying why, when
    // they cannot be built.
    bool loadPrograms(QString *error = nullptr);
    // Draws one camera frame through the shader of the camera it came from and presents it.
    void drawCameraFrame(const QImage &frame, bool frontCamera);

    bool makeCurrent();
    QOpenGLContext *context() const { return m_context.get(); }
    int backingWidth = 0;
    int backingHeight = 0;
    // What the view shows: the framebuffer as last presented.
    QImage presentedImage() const { return m_presented; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    explicit ColorTrackingGLView(QWidget *parent);

    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    std::unique_ptr<QOpenGLShaderProgram> m_backProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_frontProgram;
    float m_tcOffset[18] = {}; // the sampling offsets of the 3 x 3 neighbourhood
    std::vector<uchar> buffer; // scratch of the last read-back
    // Blocks handed out by the read-back, reused once their holders let go: as many as a burst holds.
    static constexpr size_t kKeptBlocks = 20;
    std::vector<QByteArray> m_blocks;
    QImage m_presented;
};
