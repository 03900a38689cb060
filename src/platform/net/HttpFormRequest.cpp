/*
 * Builds the body of a form POST. Text fields are kept as an ordered list of key and value pairs,
 * and file parts in a list of their own. buildBody, called when the request starts, picks URL
 * encoding when there are no files and multipart/form-data otherwise. In the multipart form, every
 * text field comes before every file.
 */
#include "platform/net/HttpFormRequest.h"

#include <QRandomGenerator>

namespace platform {

namespace {
// Quotes a name for a Content-Disposition parameter; line breaks and quotes cannot break out of it.
QByteArray quoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    // For example, a name `a"b` followed by CR LF becomes `"a%22b"`.
    out.replace('\r', "").replace('\n', "").replace('"', "%22");
    return '"' + out + '"';
}

QByteArray headerValue(const QString &text)
{
    QByteArray out = text.toUtf8();
    // Only line breaks are removed, so a caller's content type cannot add header lines to the
    // part.
    return out.replace('\r', "").replace('\n', "");
}
} // namespace

HttpFormRequest::HttpFormRequest(const QUrl &url, QObject *parent) : HttpRequest(url, parent)
{
    setRequestMethod("POST");
}

void HttpFormRequest::setPostValueForKey(const QString &value, const QString &key)
{
    // Every earlier field with this key is dropped, and the new one moves to the end of the order.
    m_fields.removeIf([&](const auto &field) { return field.first == key; });
    m_fields.append({key, value});
}

void HttpFormRequest::addPostValueForKey(const QString &value, const QString &key)
{
    m_fields.append({key, value});
}

void HttpFormRequest::addDataWithFileNameAndContentTypeForKey(const QByteArray &data, const QString &fileName,
                                                              const QString &contentType, const QString &key)
{
    m_files.append({key, fileName, contentType, data});
}

QString HttpFormRequest::encodeURL(const QString &text)
{
    // An unpaired surrogate has no UTF-8 form: it is sent as the replacement character.
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        // A valid pair is stepped over whole. A lone high surrogate, or a low one with no high one
        // before it, becomes U+FFFD, which is sent as %EF%BF%BD.
        if (clean[i].isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate())
            ++i;
        else if (clean[i].isSurrogate())
            clean[i] = QChar::ReplacementCharacter;
    }
    // The empty exclude list and '~' in the include list leave only letters, digits, '-', '.' and
    // '_' unencoded. For example, "a b~" gives "a%20b%7E": a space is never turned into '+'.
    return QString::fromLatin1(clean.toUtf8().toPercentEncoding(QByteArray(), QByteArrayLiteral("~"), '%'));
}

QByteArray HttpFormRequest::urlEncodedBody() const
{
    QStringList parts;
    parts.reserve(m_fields.size());
    for (const auto &[key, value] : m_fields)
        parts.append(encodeURL(key) + QLatin1Char('=') + encodeURL(value));
    // toLatin1 loses nothing, because the encoded parts are plain ASCII.
    return parts.join(QLatin1Char('&')).toLatin1();
}

void HttpFormRequest::buildBody(QByteArray *body, QByteArray *contentType)
{
    if (m_files.isEmpty()) {
        *body = urlEncodedBody();
        *contentType = "application/x-www-form-urlencoded; charset=utf-8";
        return;
    }
    // 128 random bits in hex, after a fixed prefix, make a boundary that a field or file is
    // unlikely to contain. The body is not scanned for it.
    quint64 random[2];
    QRandomGenerator::global()->fillRange(random);
    const QByteArray boundary =
        "MirvoFormBoundary" + QByteArray::number(random[0], 16) + QByteArray::number(random[1], 16);
    body->clear();
    // Each part opens with "--" and the boundary. After the last part, "--boundary--" closes the
    // body. The Content-Type names the boundary without the dashes.
    for (const auto &[key, value] : m_fields) {
        *body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(key) + "\r\n\r\n";
        *body += value.toUtf8() + "\r\n";
    }
    // A file part with no content type is sent as application/octet-stream.
    for (const FilePart &file : m_files) {
        *body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(file.key) +
                 "; filename=" + quoted(file.fileName) + "\r\n";
        *body += "Content-Type: " +
                 (file.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                             : headerValue(file.contentType)) +
                 "\r\n\r\n";
        *body += file.data + "\r\n";
    }
    *body += "--" + boundary + "--\r\n";
    *contentType = "multipart/form-data; boundary=" + boundary;
}

} // namespace platform
