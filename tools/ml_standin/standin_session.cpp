/*
 * Speaks a newline-delimited JSON protocol over one TCP connection, driven by Qt signals and
 * timers. The constructor sends the parameters message at once; after that, incoming bytes collect
 * in a buffer, are cut into lines, and each line's image is decoded and answered. A result is
 * computed on the image scaled to the network's size. Apart from the flood, replies leave through
 * write_raw, where two of the faults alter the bytes. Once the closing flag is set, no further
 * lines are handled and pending results are dropped.
 */
#include "tools/ml_standin/standin_session.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "tools/ml_standin/mask_method.h"

namespace ml_standin
{
namespace
{
// Compact JSON has no raw line breaks, since those inside strings are escaped, so the appended
// newline can only mean the end of the message.
QByteArray compact(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// QRect::right() is left + width - 1, hence the + 1: a box at left 10 with width 20 has right() 29
// and is sent as 30.
QJsonArray box_array(const QRect& box)
{
    // [left, top, right, bottom] with right and bottom exclusive.
    return QJsonArray{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
}

QByteArray png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

standin_session::standin_session(QTcpSocket* client, QString network_name, const options& options_,
                                 bool first, QObject* parent)
    : QObject(parent), socket(client), network(std::move(network_name)), settings(options_), first_connection(first)
{
    // The socket becomes a child of the session, and a disconnect deletes the session, so both go
    // together.
    client->setParent(this);
    connect(client, &QTcpSocket::readyRead, this, &standin_session::read);
    connect(client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    outbox_timer.setInterval(2);
    connect(&outbox_timer, &QTimer::timeout, this, &standin_session::drain_outbox);

    // The long line comes first, so that the client drops this connection
    // before it learns the network and places anything on it.
    if (settings.fault == fault_mode::long_line && first_connection)
        write_raw(QByteArray(4 * 1024 * 1024, 'x') + '\n');
    write_line(parameters(network, settings.size));
    if (settings.fault == fault_mode::flood)
    {
        connect(client, &QTcpSocket::bytesWritten, this, &standin_session::top_up_flood);
        top_up_flood();
    }
}

// Runs again on each bytesWritten, refilling until four lines' worth of bytes wait. That bound
// keeps memory use finite although the flood has no end. A line is 1,048,541 bytes with its
// newline, 35 short of 1 MiB.
void standin_session::top_up_flood()
{
    // Just within the longest line a client takes before it knows the network.
    static const QByteArray line = "{\"type\":\"chatter\",\"text\":\"" + QByteArray(1024 * 1024 - 64, 'x') + "\"}\n";
    while (socket && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * line.size())
        socket->write(line);
}

QJsonObject standin_session::parameters(const QString& network, int size)
{
    const QJsonArray image_size{size, size};
    QJsonObject model_parameters;
    QString output_type = "segmentation_result";
    // The match is exact; a network with any other name is described as a segmentation network.
    if (network == "CarShadowGenNet")
    {
        output_type = "generated_mask_result";
        model_parameters = QJsonObject{
            {"supports_hd_mode", false},
            {"generated_shadow_mask_is_inverted", false},
            {"generated_shadow_mask_cutoff_percent", 0.95},
            {"generated_shadow_mask_target_diff", 16},
            {"generated_shadow_mask_histogram_safety_margin", 4},
            {"generated_shadow_strength", 0.88},
        };
    }
    else
    {
        model_parameters = QJsonObject{{"set_alpha_mask_to_0_below", 5}, {"supports_hd_mode", true}};
    }
    return QJsonObject{
        {"type", "parameters"},
        {"input", QJsonObject{{"image_type", "image_rgb"}, {"image_size", image_size}, {"parameters", model_parameters}}},
        {"output", QJsonObject{{"output_type", output_type}, {"image_size", image_size}}},
    };
}

void standin_session::read()
{
    if (!socket || closing)
        return;
    buffer += socket->readAll();
    // One read may bring several lines or only part of one. Complete lines are handled in order,
    // and the rest stays buffered for the next read. Testing closing on each pass stops lines
    // behind a closing image from being answered.
    for (int end = buffer.indexOf('\n'); end >= 0 && !closing; end = buffer.indexOf('\n'))
    {
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        handle_line(line);
    }
    // Normally only an unfinished line is left here, so this limits how much a client can pile up
    // without sending a newline.
    if (buffer.size() > max_line_length)
    {
        buffer.clear();
        socket->abort();
    }
}

void standin_session::handle_line(const QByteArray& line)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
    // Invalid JSON or a top-level array gives an empty object here, so the value is undefined and
    // the check below catches it. An empty line also gets the error reply.
    const QJsonValue image = document.object().value("img");
    if (parse_error.error != QJsonParseError::NoError || !image.isString())
    {
        write_line({{"type", "error"}, {"message", "Expected an object with the image under \"img\"."}});
        return;
    }
    answer_image(QByteArray::fromBase64(image.toString().toLatin1()));
}

// The faults tested before decoding apply to undecodable data too.
void standin_session::answer_image(const QByteArray& encoded)
{
    if (settings.fault == fault_mode::no_answer)
        return;
    if (settings.fault == fault_mode::close_on_image)
    {
        // Set before disconnecting, because disconnectFromHost still sends buffered bytes and the
        // session lives on until the disconnected signal.
        closing = true;
        socket->disconnectFromHost();
        return;
    }
    if (settings.fault == fault_mode::error)
    {
        write_line({{"type", "error"}, {"message", "The model failed on this image."}});
        return;
    }
    const QImage image = QImage::fromData(encoded);
    if (image.isNull())
    {
        write_line({{"type", "error"}, {"message", "The image could not be decoded."}});
        return;
    }

    const QString task = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray queued = compact({{"type", "queued"}, {"task", task}});
    if (first_connection && settings.fault == fault_mode::close_mid_line)
    {
        closing = true;
        write_raw(queued.left(queued.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    if (settings.fault == fault_mode::merged_writes)
    {
        // The result is computed right away, so the result delay has no effect in this mode.
        write_raw(queued + result_line(task, image));
        return;
    }
    write_raw(queued);
    if (settings.fault == fault_mode::duplicate_queued)
        write_raw(queued);
    if (first_connection && settings.fault == fault_mode::close_after_queued)
    {
        closing = true;
        socket->disconnectFromHost();
        return;
    }
    // Even a delay of 0 goes through the event loop, so images that arrive in one read are all
    // queued before the first result. Passing this as context cancels the call if the session is
    // deleted first.
    QTimer::singleShot(settings.result_delay_ms, this, [this, task, image] {
        if (!socket || closing)
            return;
        if (settings.fault == fault_mode::unknown_result)
            write_raw(result_line(QUuid::createUuid().toString(QUuid::WithoutBraces), image));
        write_raw(result_line(task, image));
    });
}

QByteArray standin_session::result_line(const QString& task, QImage image) const
{
    // The aspect ratio is not kept, and the mask and both boxes refer to this scaled square, not
    // to the client's original image.
    if (image.size() != QSize(settings.size, settings.size))
        image = image.scaled(settings.size, settings.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const subject_mask subject = find_subject(image);
    const QImage output = network == "CarShadowGenNet" ? shadow_below(subject, image.size()) : subject.mask;

    QRect precise = subject.subject_box;
    // Without a subject box, the whole image serves as the box.
    if (precise.isNull())
        precise = image.rect();
    // Integer division: a box 200 wide grows by 20 on each side, one narrower than 10 not at all.
    // The intersection keeps the grown box inside the image.
    const int margin_x = precise.width() / 10;
    const int margin_y = precise.height() / 10;
    const QRect expanded = precise.adjusted(-margin_x, -margin_y, margin_x, margin_y).intersected(image.rect());

    return compact({
        {"type", "result"},
        {"task", task},
        {"image", QString::fromLatin1(png_bytes(output).toBase64())},
        {"precise_bb", box_array(precise)},
        {"expanded_bb", box_array(expanded)},
    });
}

void standin_session::write_line(const QJsonObject& message)
{
    write_raw(compact(message));
}

void standin_session::write_raw(const QByteArray& bytes)
{
    if (!socket)
        return;
    if (settings.fault == fault_mode::bad_lines)
        socket->write("\nnot json\n[1,2]\n{\"type\":\"Parameters\"}\n{\"type\":\"bogus\"}\n");
    if (settings.fault != fault_mode::split_writes)
    {
        socket->write(bytes);
        return;
    }
    // Pieces of a few bytes at the start and end of each line, where the
    // framing is most easily got wrong, and a few large ones in between.
    const int small = std::min(7, int(bytes.size()));
    outbox.append(bytes.left(small));
    const QByteArray middle = bytes.mid(small, std::max(0, int(bytes.size()) - 2 * small));
    // The + 1 keeps the middle to at most four pieces. A 100-byte line goes out as 7, 22, 22, 22,
    // 20 and 7 bytes.
    const int step = std::max(1, int(middle.size()) / 4 + 1);
    for (int offset = 0; offset < middle.size(); offset += step)
        outbox.append(middle.mid(offset, step));
    // For 8 to 14 bytes the middle is empty and this piece holds what follows the first 7; shorter
    // lines are already complete.
    if (bytes.size() > small)
        outbox.append(bytes.mid(small + middle.size()));
    if (!outbox_timer.isActive())
        outbox_timer.start();
}

void standin_session::drain_outbox()
{
    // Stops the timer when nothing is left; write_raw starts it again with the next line.
    if (!socket || outbox.isEmpty())
    {
        outbox_timer.stop();
        return;
    }
    socket->write(outbox.takeFirst());
    // Hands the piece to the system now instead of leaving it in Qt's buffer, where the next one
    // could join it.
    socket->flush();
}
}  // namespace ml_standin
