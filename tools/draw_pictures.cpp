// Draws the program's pictures (window icon, tool bar actions, folder marks)
// into the folder given on the command line. The pictures are committed; run
// this again only to change them: cmake --build <build> --target pictures
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Every picture is drawn on a 128 by 128 grid and scaled to its pixel size.
constexpr qreal grid = 128;

namespace colour {
// QColor values need no application object, so these can be built before main() runs.
const QColor green(0x3b, 0xa5, 0x5c);
const QColor greenDark(0x2b, 0x7a, 0x44);
const QColor greenLight(0x6c, 0xc8, 0x88);
const QColor red(0xd9, 0x44, 0x3a);
const QColor redDark(0xa3, 0x2d, 0x26);
const QColor yellow(0xf6, 0xc4, 0x45);
const QColor yellowDark(0xe0, 0x9d, 0x22);
const QColor slate(0x45, 0x55, 0x66);
const QColor slateDark(0x2f, 0x3b, 0x48);
const QColor steel(0xb8, 0xc2, 0xcc);
const QColor steelDark(0x8a, 0x96, 0xa3);
const QColor paper(0xfb, 0xfb, 0xf7);
const QColor paperEdge(0xc9, 0xcd, 0xd2);
const QColor skin(0xf1, 0xc2, 0x9b);
const QColor white(0xff, 0xff, 0xff);
} // namespace colour

// With radius 0 this gives a plain rectangle, which several pictures use to cut other paths.
QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Both radii are measured from the centre, so equal ones give a disc.
QPainterPath ellipse(const QPointF& centre, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

// A green disc with a white plus: the "add" mark of the two "new" actions.
void plusBadge(QPainter& p, const QPointF& centre, qreal radius)
{
    // The white disc reaches 4 units further than the green one and leaves a ring that sets the
    // badge off from the picture beneath. It must be painted first.
    p.fillPath(ellipse(centre, radius + 4, radius + 4), colour::white);
    p.fillPath(ellipse(centre, radius, radius), colour::green);
    // The bars grow with the badge: radius 24 gives an arm of 13.92 and a half width of 4.08, so
    // each bar is 27.84 long and 8.16 thick.
    const qreal arm = radius * 0.58;
    const qreal half = radius * 0.17;
    p.fillRect(QRectF(centre.x() - arm, centre.y() - half, 2 * arm, 2 * half), colour::white);
    p.fillRect(QRectF(centre.x() - half, centre.y() - arm, 2 * half, 2 * arm), colour::white);
}

// A round push button: a darker rim, the face, and a light crescent at the top.
void roundButton(QPainter& p, const QColor& face, const QColor& rim)
{
    // The rim has radius 60 and the face 53, which leaves 7 units of the darker colour showing
    // around it.
    const QPointF centre(64, 64);
    p.fillPath(ellipse(centre, 60, 60), rim);
    p.fillPath(ellipse(centre, 53, 53), face);
    QPainterPath shine = ellipse(QPointF(64, 50), 42, 34);
    shine = shine.intersected(ellipse(centre, 53, 53));
    QColor light = colour::white;
    // The low opacity lets the face colour through, so the same highlight suits a green and a red
    // button.
    light.setAlphaF(0.16);
    p.fillPath(shine, light);
}

void drawIcon(QPainter& p)
{
    // The cover, with the spine on the left and the page edges on the right.
    p.fillPath(roundedRect(QRectF(22, 8, 94, 114), 8), colour::paperEdge);
    // The layers are painted from back to front. The cover ends at x 106, the paper at 112 and the
    // page edge at 116, so strips of 6 and 4 units stay visible on the right.
    p.fillPath(roundedRect(QRectF(20, 6, 92, 112), 8), colour::paper);
    p.fillPath(roundedRect(QRectF(12, 4, 94, 116), 8), colour::green);
    p.fillPath(roundedRect(QRectF(12, 4, 18, 116), 8), colour::greenDark);
    // This rectangle squares off the right corners of the spine, which the rounded shape before it
    // leaves round; the left corners keep following the cover.
    p.fillRect(QRectF(22, 4, 8, 116), colour::greenDark);
    p.fillRect(QRectF(30, 4, 2, 116), colour::greenLight);

    // The area for the text starts at x 32, right of the spine and its light line, so the text is
    // centred on the visible front and not on the whole cover.
    const QRectF face(32, 4, 74, 116);
    // Text is drawn with the pen, and render() starts each picture without one.
    p.setPen(colour::white);
    QFont at(QStringLiteral("DejaVu Sans"));
    at.setBold(true);
    // A pixel size is counted in grid units here and scaled with the painter: 50 units become 100
    // pixels in the 256 pixel icon. A point size would depend on the screen's resolution.
    at.setPixelSize(50);
    p.setFont(at);
    p.drawText(QRectF(face.left(), 20, face.width(), 56), Qt::AlignCenter, QStringLiteral("@"));

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setBold(true);
    name.setPixelSize(15);
    p.setFont(name);
    p.drawText(QRectF(face.left(), 80, face.width(), 20), Qt::AlignCenter,
               QStringLiteral("Kwedrix"));
    // The rule is inset by 14 units on both sides of the front and runs from x 46 to 92.
    p.fillRect(QRectF(face.left() + 14, 102, face.width() - 28, 2), colour::greenLight);
}

// A head and shoulders, cut off flat at the foot.
void person(QPainter& p, const QPointF& head, qreal scale, const QColor& body, const QColor& hair,
            bool longHair)
{
    // The measures below are multiplied by the scale, so one set of proportions serves figures of
    // different size.
    const qreal r = 15 * scale;
    QPainterPath shoulders;
    shoulders.addRoundedRect(
        QRectF(head.x() - 27 * scale, head.y() + r + 4 * scale, 54 * scale, 60 * scale), 24 * scale,
        24 * scale);
    // The rounded body is longer than needed and is cut to get the flat foot. With the head at y
    // 38 and scale 1 it reaches from 57 to 117, and the cut at 100 removes the lower rounded
    // corners.
    shoulders = shoulders.intersected(
        roundedRect(QRectF(head.x() - 40 * scale, head.y(), 80 * scale, 62 * scale), 0));
    // Long hair is painted before the shoulders and the face, so it shows behind them and at the
    // sides.
    if (longHair) {
        p.fillPath(roundedRect(QRectF(head.x() - r - 3 * scale, head.y() - r - 2 * scale,
                                      2 * r + 6 * scale, 2 * r + 14 * scale),
                               r),
                   hair);
    }
    p.fillPath(shoulders, body);
    p.fillPath(ellipse(head, r, r), colour::skin);
    // The cap of hair is a circle one unit larger than the head, so no line of skin shows around
    // it, and is then cut to its upper part. For r 15 and short hair the strip is 8.75 high and
    // ends 8.25 above the centre of the head.
    QPainterPath top = ellipse(head, r + 1, r + 1);
    top = top.intersected(roundedRect(
        QRectF(head.x() - r - 2, head.y() - r - 2, 2 * r + 4, (longHair ? 0.55 : 0.45) * r + 2),
        0));
    p.fillPath(top, hair);
}

void drawNewCustomer(QPainter& p)
{
    person(p, QPointF(44, 38), 1.0, colour::slate, colour::slateDark, false);
    // The second figure is painted over the first and is slightly smaller; the badge comes last
    // and lies on top of both.
    person(p, QPointF(80, 44), 0.92, QColor(0xc2, 0x5b, 0x7d), QColor(0x7a, 0x4a, 0x2c), true);
    plusBadge(p, QPointF(98, 98), 24);
}

void drawNewTranslation(QPainter& p)
{
    const QRectF sheet(22, 8, 74, 104);
    // The fold cuts the upper right corner of the sheet from (70, 8) to (96, 34).
    const qreal fold = 26;
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    p.setPen(QPen(colour::steelDark, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour::paper);
    p.drawPath(page);
    // The corner is left open on purpose of its outline: filling closes it by itself, while the
    // pen follows just the two inner edges. The diagonal already has its line from the page.
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    p.setBrush(colour::paperEdge);
    p.drawPath(corner);
    p.setPen(Qt::NoPen);
    // With its white ring the badge has radius 30 and reaches x 124 and y 126, just inside the
    // grid.
    plusBadge(p, QPointF(94, 96), 26);
}

// The points mirror each other around y 64, the middle of the grid, so changing one means changing
// its partner: 46 with 82 and 16 with 112.
void drawArrowRight(QPainter& p)
{
    QPainterPath arrow;
    arrow.moveTo(10, 46);
    arrow.lineTo(62, 46);
    arrow.lineTo(62, 16);
    arrow.lineTo(118, 64);
    arrow.lineTo(62, 112);
    arrow.lineTo(62, 82);
    arrow.lineTo(10, 82);
    arrow.closeSubpath();
    p.setPen(QPen(colour::greenDark, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour::green);
    p.drawPath(arrow);
    // Cutting the arrow at y 64 gives the upper half for the highlight. The path runs along the
    // middle of the outline, so the light also covers the inner half of that line.
    QPainterPath upper = arrow.intersected(roundedRect(QRectF(0, 0, 128, 64), 0));
    QColor light = colour::white;
    light.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.fillPath(upper, light);
}

// The two floppy pictures share this shape and differ just in the colours passed in.
void drawFloppy(QPainter& p, const QColor& body, const QColor& dark)
{
    QPainterPath disk;
    disk.moveTo(18, 10);
    disk.lineTo(100, 10);
    disk.lineTo(118, 28);
    disk.lineTo(118, 110);
    disk.quadTo(118, 118, 110, 118);
    disk.lineTo(18, 118);
    disk.quadTo(10, 118, 10, 110);
    disk.lineTo(10, 18);
    disk.quadTo(10, 10, 18, 10);
    p.fillPath(disk, dark);
    p.save();
    // Moving the centre to the origin, scaling and moving back shrinks the disk around its middle.
    // The left edge goes from x 10 to 14.32, so a dark rim of about 4 units remains.
    p.translate(64, 64);
    p.scale(0.92, 0.92);
    p.translate(-64, -64);
    p.fillPath(disk, body);
    // The shutter and label below are given in full grid units, so the smaller scale must end
    // here.
    p.restore();

    // The metal shutter with its window, and the paper label.
    p.fillPath(roundedRect(QRectF(32, 10, 60, 36), 3), colour::steel);
    p.fillPath(roundedRect(QRectF(72, 16, 12, 24), 2), colour::steelDark);
    p.fillPath(roundedRect(QRectF(24, 62, 80, 48), 5), colour::paper);
    for (const qreal y : {74.0, 86.0, 98.0}) {
        p.fillRect(QRectF(32, y, 64, 3), colour::paperEdge);
    }
}

// The table of pictures takes functions with a painter as their sole argument, so each colour pair
// gets a function of its own.
void drawFloppyGreen(QPainter& p)
{
    drawFloppy(p, colour::green, colour::greenDark);
}

void drawFloppyRed(QPainter& p)
{
    drawFloppy(p, colour::red, colour::redDark);
}

// A spanner and a screwdriver crossed; both are drawn lying along the x axis
// and turned into place.
void spanner(QPainter& p)
{
    // The tool is drawn around the origin, because drawSettings() moves the origin to the middle
    // of the picture and turns it there.
    QPainterPath tool;
    tool.addRoundedRect(QRectF(-44, -8, 78, 16), 8, 8);
    tool.addEllipse(QPointF(40, 0), 20, 20);
    tool.addEllipse(QPointF(-46, 0), 14, 14);
    // The handle overlaps both ends. With the default odd-even rule the overlaps would count as
    // holes.
    tool.setFillRule(Qt::WindingFill);
    QPainterPath jaw;
    // The slot runs from x 38 to 68, past the end of the head at x 60, so the jaw is open on that
    // side.
    jaw.addRoundedRect(QRectF(38, -9, 30, 18), 3, 3);
    QPainterPath ring;
    ring.addEllipse(QPointF(-46, 0), 7, 7);
    // Merging the parts first leaves one outline, so the pen draws no lines inside the tool where
    // they meet. The jaw and the hole are then cut out of the whole.
    tool = tool.simplified().subtracted(jaw).subtracted(ring);
    p.setPen(QPen(colour::steelDark, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour::steel);
    p.drawPath(tool);
    p.setPen(Qt::NoPen);
}

void screwdriver(QPainter& p)
{
    p.setPen(QPen(colour::slateDark, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour::steelDark);
    QPainterPath shaft;
    // The shaft begins at x -6, two units inside the handle that ends at -4, so no gap shows
    // between them. The handle is painted later and covers the overlap.
    shaft.addRect(QRectF(-6, -5, 50, 10));
    shaft.moveTo(44, -5);
    shaft.lineTo(60, -3);
    shaft.lineTo(60, 3);
    shaft.lineTo(44, 5);
    shaft.closeSubpath();
    // The shaft and its narrowing tip share the edge at x 44; merging them keeps the pen from
    // drawing a line there.
    p.drawPath(shaft.simplified());
    p.setPen(QPen(colour::greenDark, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour::green);
    p.drawRoundedRect(QRectF(-60, -13, 56, 26), 11, 11);
    p.setPen(Qt::NoPen);
    for (const qreal y : {-6.0, 2.0}) {
        p.fillRect(QRectF(-50, y, 38, 4), colour::greenLight);
    }
}

void drawSettings(QPainter& p)
{
    p.save();
    p.translate(64, 64);
    // Qt turns clockwise for positive angles, so -45 points the spanner's jaw to the upper right.
    // The screwdriver's 225 points its tip to the upper left, which makes the two cross at the
    // centre.
    p.rotate(-45);
    spanner(p);
    // Without this the second move and turn would be added to the first.
    p.restore();
    p.save();
    p.translate(64, 64);
    p.rotate(225);
    screwdriver(p);
    p.restore();
}

void drawCalculator(QPainter& p)
{
    p.fillPath(roundedRect(QRectF(20, 6, 88, 116), 12), colour::slateDark);
    p.fillPath(roundedRect(QRectF(24, 8, 80, 110), 10), colour::slate);
    p.fillPath(roundedRect(QRectF(32, 18, 64, 24), 4), QColor(0xcf, 0xe8, 0xd2));
    p.setPen(colour::slateDark);
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    digits.setBold(true);
    digits.setPixelSize(17);
    p.setFont(digits);
    // The text box ends at x 92, which keeps the digits 4 units away from the right edge of the
    // display.
    p.drawText(QRectF(34, 18, 58, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("128"));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const bool operation = column == 3;
            const bool equals = operation && row == 3;
            const QColor key = equals ? colour::green : operation ? colour::steel : colour::paper;
            // Keys are 13 wide at steps of 17, so the last column ends at 32 + 51 + 13 = 96, in
            // line with the display. The last row ends at y 112, inside the case.
            p.fillPath(roundedRect(QRectF(32 + column * 17, 52 + row * 16, 13, 12), 3), key);
        }
    }
}

void drawQuestionMark(QPainter& p)
{
    roundButton(p, colour::green, colour::greenDark);
    p.setPen(colour::white);
    QFont mark(QStringLiteral("DejaVu Sans"));
    mark.setBold(true);
    mark.setPixelSize(76);
    p.setFont(mark);
    // Starting the box at y 2 moves the mark two units below the middle of the button.
    p.drawText(QRectF(0, 2, 128, 128), Qt::AlignCenter, QStringLiteral("?"));
}

void drawExit(QPainter& p)
{
    roundButton(p, colour::red, colour::redDark);
    // The thick pen with round ends draws the whole symbol, and the brush is switched off so that
    // nothing but lines appears.
    p.setPen(QPen(colour::white, 10, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc opens at the top, where the stroke stands.
    p.drawArc(QRectF(36, 38, 56, 56), 125 * 16, 290 * 16);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 125 degrees and runs 290, ending at 55, so a gap of 70 degrees around the top is
    // left for this stroke.
    p.drawLine(QPointF(64, 30), QPointF(64, 62));
    p.setPen(Qt::NoPen);
}

void drawFolder(QPainter& p)
{
    // This picture is saved as JPEG, which has no transparency, so it needs a ground of its own.
    p.fillRect(QRectF(0, 0, grid, grid), colour::white);
    QPainterPath back;
    back.moveTo(14, 100);
    back.lineTo(14, 30);
    back.quadTo(14, 24, 20, 24);
    back.lineTo(46, 24);
    back.lineTo(54, 32);
    back.lineTo(100, 32);
    back.quadTo(106, 32, 106, 38);
    back.lineTo(106, 100);
    back.closeSubpath();
    p.fillPath(back, colour::yellowDark);
    // The paper lies between the back and the front flap, so the order of painting matters: the
    // flap starts at y 52 and leaves the upper 14 units of the sheet in view.
    p.fillPath(roundedRect(QRectF(26, 38, 70, 50), 2), colour::paper);
    p.fillRect(QRectF(34, 48, 54, 3), colour::paperEdge);
    p.fillRect(QRectF(34, 57, 44, 3), colour::paperEdge);

    // The front flap leans forward: the folder stands open.
    QPainterPath front;
    // The flap is wider at the top than at the bottom, which gives the impression of leaning
    // forward.
    front.moveTo(8, 56);
    front.quadTo(8, 52, 12, 52);
    front.lineTo(114, 52);
    front.quadTo(119, 52, 118, 57);
    front.lineTo(108, 100);
    front.quadTo(107, 104, 103, 104);
    front.lineTo(18, 104);
    front.quadTo(14, 104, 14, 100);
    front.closeSubpath();
    p.fillPath(front, colour::yellow);
    QColor light = colour::white;
    light.setAlphaF(0.3);
    p.fillRect(QRectF(14, 56, 98, 3), light);
}

void drawFolderCrossed(QPainter& p)
{
    drawFolder(p);
    // Both white strokes come before the red ones. They are 18 wide against 11, which leaves a
    // border of 3.5 units on each side; a white stroke drawn after the first red one would cut
    // through it at the crossing.
    p.setPen(QPen(colour::white, 18, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(108, 108));
    p.drawLine(QPointF(108, 20), QPointF(20, 108));
    p.setPen(QPen(colour::red, 11, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(108, 108));
    p.drawLine(QPointF(108, 20), QPointF(20, 108));
    p.setPen(Qt::NoPen);
}

// The size is in pixels for both sides, while the function draws on the grid and knows nothing of
// the size.
struct Picture {
    const char* file;
    const char* format;
    int size;
    void (*draw)(QPainter&);
};

// The format is passed on when saving, so it must agree with the ending of the file name. A
// function used for a JPEG entry has to paint its whole background.
const Picture pictures[] = {
    {"icon.png", "PNG", 256, drawIcon},
    {"new_cust.png", "PNG", 128, drawNewCustomer},
    {"new_trans.png", "PNG", 48, drawNewTranslation},
    {"right3green.png", "PNG", 128, drawArrowRight},
    {"floppy_disk_green.png", "PNG", 128, drawFloppyGreen},
    {"floppy_disk_red.png", "PNG", 128, drawFloppyRed},
    {"advancedsettings.png", "PNG", 128, drawSettings},
    {"calculator.png", "PNG", 128, drawCalculator},
    {"questionmark.png", "PNG", 128, drawQuestionMark},
    {"exit.png", "PNG", 128, drawExit},
    {"folder.jpg", "JPEG", 204, drawFolder},
    {"folder2.jpg", "JPEG", 204, drawFolderCrossed},
};

QImage render(const Picture& picture)
{
    QImage image(picture.size, picture.size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is painted on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Shapes get no outline unless a drawing function sets a pen itself.
    p.setPen(Qt::NoPen);
    // The grid is a floating-point number, so the factor keeps its fraction: 256 pixels give 2, 48
    // give 0.375 and 204 give 1.59375.
    p.scale(picture.size / grid, picture.size / grid);
    picture.draw(p);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs the application object, because Qt's fonts depend on it.
    QGuiApplication app(argc, argv);
    // QGuiApplication takes argc by reference and removes the options it knows, such as -platform,
    // so the count covers what is left: the program's name and the folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath() creates missing parent folders too and succeeds when the folder already exists, so
    // the pictures can be drawn again into the same place.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Picture& picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.file));
        // For PNG the quality is the inverse of compression: 0 packs tightest.
        const int quality = qstrcmp(picture.format, "JPEG") == 0 ? 95 : 0;
        // The first picture that cannot be written ends the run with code 1, and those saved
        // before it stay in the folder. Code 2 is kept for a wrong command line.
        if (!render(picture).save(path, picture.format, quality)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
