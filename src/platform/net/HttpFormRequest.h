#pragma once
#include "platform/net/HttpRequest.h"

namespace platform {

// A POST of form fields: URL-encoded, or multipart/form-data once a file part is attached. Text fields keep
// the order in which they were set.
class HttpFormRequest : public HttpRequest {
    Q_OBJECT
public:
    using Fields = QList<QPair<QString, QString>>;

    explicit HttpFormRequest(const QUrl &url, QObject *parent = nullptr);

    // Replaces every field of that name.
    void setPostValueForKey(const QString &value, const QString &key);
    // Adds a field, keeping any of the same name.
    void addPostValueForKey(const QString &value, const QString &key);
    void addDataWithFileNameAndContentTypeForKey(const QByteArray &data, const QString &fileName,
                                                 const QString &contentType, const QString &key);
    const Fields &postData() const { return m_fields; }
    bool hasFiles() const { return !m_files.isEmpty(); }

    // The form encoder: UTF-8 percent-encoding that keeps only A-Z a-z 0-9 - . _
    static QString encodeURL(const QString &text);
    // The URL-encoded form of the fields ("name=value&..."), as sent without files.
    QByteArray urlEncodedBody() const;

protected:
    void buildBody(QByteArray *body, QByteArray *contentType) override;

private:
    struct FilePart {
        QString key;
        QString fileName;
        QString contentType;
        QByteArray data;
    };
    Fields m_fields;
    QList<FilePart> m_files;
};

} // namespace platform
