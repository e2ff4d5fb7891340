/*
 * Plays the remote order service with four handlers that check each request and keep track of
 * orders. An order's state is its entry in images: create adds it empty, submit fills it, and
 * result takes it out when it delivers. The first poll of a submitted order is answered with
 * "still working"; the next computes a mask of the red subject and returns it as a PNG with its
 * bounding boxes. Calls out of this order get a refusal.
 */
#include "tests/ml/stellon_order_api_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

namespace stellon_test
{
namespace
{
// The number goes into the envelope's message_id. It must not be one that makes the client repeat,
// such as the 700 used in result().
Response refusal(int message_id, const char* text)
{
    return envelope(false, {{"message_id", message_id}, {"message_text", QString::fromLatin1(text)}});
}

// The mask of the red subject: 255 where the pixel is clearly more red than green.
QImage red_subject_mask(const QImage& image, QRect* bounds)
{
    QImage mask(image.size(), QImage::Format_Grayscale8);
    *bounds = QRect();
    // Starts as a null rectangle, which stays empty if no pixel matches; the caller relies on this
    // to notice a missing subject.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QRgb pixel = image.pixel(x, y);
            // With green at 140, red must be at least 201 to count, since 200 is not greater than
            // 140 + 60. Blue plays no part.
            const bool subject = qRed(pixel) > qGreen(pixel) + 60;
            mask.scanLine(y)[x] = subject ? 255 : 0;
            if (subject)
                *bounds |= QRect(x, y, 1, 1);
        }
    return mask;
}

QJsonArray box(const QRect& r)
{
    // QRect's right() and bottom() are the last pixels inside, so 1 is added to get exclusive
    // ends: QRect(10, 20, 5, 4) becomes [10, 20, 15, 24].
    return QJsonArray{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}
}  // namespace

FakeOrderApi::FakeOrderApi(QString token, QString account_id, int network_size)
    : token(std::move(token)), account_id(std::move(account_id)), network_size(network_size)
{
    // The handlers capture this, so the object must stay in place while its server answers
    // requests.
    server.respond("order/permissions", [this](const ReceivedRequest& request) { return permissions(request); });
    server.respond("order/create", [this](const ReceivedRequest& request) { return create(request); });
    server.respond("order/submit", [this](const ReceivedRequest& request) { return submit(request); });
    server.respond("order/result", [this](const ReceivedRequest& request) { return result(request); });
}

QString FakeOrderApi::connectionString(const QString& process) const
{
    return QStringLiteral("stellon+http://127.0.0.1:%1/%2").arg(server.port()).arg(process);
}

Response FakeOrderApi::permissions(const ReceivedRequest& request) const
{
    if (request.method != "GET" || request.json().value("myzev_token").toString() != token)
        return refusal(401, "unknown account");
    const QJsonObject network{{"image_type", "image_rgb"}, {"image_size", QJsonArray{network_size, network_size}}};
    const QJsonObject model{{"input", network}, {"output", QJsonObject{{"output_type", "segmentation_result"}}}};
    // The only model offered; create() refuses every other order code.
    return envelope(true, {{"permissions", QJsonObject{{"car_bgr_indoor", model}}}});
}

Response FakeOrderApi::create(const ReceivedRequest& request)
{
    const QJsonObject body = request.json();
    if (request.method != "POST" || body.value("myzev_token").toString() != token ||
        body.value("account_id").toString() != account_id)
        return refusal(401, "unknown account");
    if (body.value("order_code").toString() != "car_bgr_indoor")
        return refusal(403, "model not permitted");
    const QString order_id = QStringLiteral("order-%1").arg(next_order++);
    // The empty entry marks an order that exists but has no image yet.
    images.insert(order_id, QByteArray());
    const QJsonObject network{{"image_type", "image_rgb"}, {"image_size", QJsonArray{network_size, network_size}}};
    return envelope(true, {{"order_id", order_id},
                           {"model_input_params", network},
                           {"model_output_params", QJsonObject{{"output_type", "segmentation_result"}}}});
}

Response FakeOrderApi::submit(const ReceivedRequest& request)
{
    const QJsonObject body = request.json();
    const QString order_id = body.value("order_id").toString();
    if (request.method != "POST" || !images.contains(order_id))
        return refusal(404, "no such order");
    const QByteArray image = QByteArray::fromBase64(body.value("image").toString().toLatin1());
    // A refused image leaves the stored entry as it was, so the order can be submitted again.
    if (QImage::fromData(image).isNull())
        return refusal(422, "not an image");
    images.insert(order_id, image);
    return envelope(true);
}

Response FakeOrderApi::result(const ReceivedRequest& request)
{
    const QString order_id = request.json().value("order_id").toString();
    // value() returns an empty array for an unknown id, so this one check covers orders that were
    // not created, not yet submitted, or already delivered.
    if (request.method != "GET" || images.value(order_id).isEmpty())
        return refusal(404, "no such order");
    // The first poll finds the order still at work.
    if (!polled.contains(order_id))
    {
        polled.insert(order_id);
        return envelope(false, {{"message_id", 700}, {"message_text", "still working"}, {"retry_delay", 1}});
    }
    QRect bounds;
    // take() removes the image, so an order is evaluated once, even if no subject is found.
    const QImage mask = red_subject_mask(QImage::fromData(images.take(order_id)), &bounds);
    if (bounds.isEmpty())
        return refusal(500, "no subject found");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    mask.save(&buffer, "PNG");
    ++results_served;
    const QJsonObject data{{"image", QString::fromLatin1(png.toBase64())},
                           {"precise_bb", box(bounds)},
                           {"expanded_bb", box(bounds)}};
    return envelope(true, {{"data", data}});
}
}  // namespace stellon_test
