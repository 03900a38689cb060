#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

// Blend modes by their Core Graphics numbers.
enum class BlendMode {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Lighten = 5,
    ColorDodge = 6,
    SoftLight = 8,
    HardLight = 9,
    Difference = 10,
    Exclusion = 11,
    Color = 14,
    SourceIn = 18,
    DestinationOver = 21,
};
QString blendModeName(BlendMode mode);

// A picture with the name a recipe gives it; a null image draws nothing.
struct Picture {
    QImage image;
    QString name;
};

// A transparent canvas of scale 1 on which a recipe draws. When a trace list is given, every step is
// also written to it as one line, so a recipe's sequence of steps can be checked.
class EffectCanvas {
public:
    explicit EffectCanvas(QSize size, QStringList *trace = nullptr);

    // Into the whole canvas, stretched.
    void draw(const Picture &picture, BlendMode mode = BlendMode::Normal, qreal alpha = 1.0);
    void draw(const Picture &picture, const QRectF &rect, BlendMode mode, qreal alpha);
    void drawText(const QString &text, const QFont &font, const QColor &color, QPointF topLeft);
    // The canvas is taken as a picture F and a new canvas starts with F drawn on it.
    Picture flatten();
    // Takes the canvas as a picture; the canvas is spent.
    Picture take(const QString &name);
    QSize size() const { return m_size; }

private:
    void paint(const Picture &picture, const QRectF &rect, BlendMode mode, qreal alpha);
    // The clear pixels of a fresh canvas are made when first needed.
    void materialise();
    void note(const QString &line) const;

    QSize m_size;
    QImage m_image;
    bool m_fresh = true;
    QStringList *m_trace;
};

// The picture stretched into `rect` on a clear layer of `size` (bilinear), premultiplied.
QImage placeLayer(const QImage &picture, const QRectF &rect, QSize size);

// Draws `layer` (the backdrop's size) over the backdrop with a blend mode and alpha, premultiplied, with
// the separable blend formulas and Porter-Duff "source in" and "destination over".
void blendSeparable(QImage &backdrop, const QImage &layer, BlendMode mode, qreal alpha);

// Makes ahead the table that blending opaque pixels in a separable `mode` at `alpha` uses, so that no frame
// waits for it; how many such tables have been made so far.
void prepareBlend(BlendMode mode, qreal alpha);
int blendTablesMade();

// The non-separable "color" blend: keeps the backdrop's luminosity and takes the hue and saturation of
// `layer` (premultiplied, the backdrop's size), with the layer's alpha scaled by `alpha`.
void blendColor(QImage &backdrop, const QImage &layer, qreal alpha);
