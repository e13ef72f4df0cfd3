/*
 * Checks that appendBezierPathWithRoundedRectangle adds a closed outline that starts at the middle
 * of the top edge and fills exactly the given rectangle. Each corner is rounded with a circular
 * arc whose radius never pushes the outline outside that rectangle.
 */
#include "foundation/RoundedRect.h"

#include <gtest/gtest.h>

using roundedrect::appendBezierPathWithRoundedRectangle;

TEST(RoundedRect, RadiusZeroIsAPlainRectangle) {
    QPainterPath path;
    appendBezierPathWithRoundedRectangle(path, QRectF(10, 20, 100, 60), 0);
    const QPolygonF outline = path.toFillPolygon();
    const QPolygonF expected{{60, 20}, {10, 20}, {10, 80}, {110, 80}, {110, 20}, {60, 20}};
    EXPECT_EQ(outline, expected); // counter-clockwise on screen from the top middle
}

TEST(RoundedRect, CornersAreRoundedWithTheRadius) {
    QPainterPath path;
    appendBezierPathWithRoundedRectangle(path, QRectF(0, 0, 100, 60), 10);
    // The outline begins at the top edge's midpoint, 0 + 100 / 2 = 50.
    EXPECT_EQ(path.elementAt(0).x, 50);
    EXPECT_EQ(path.elementAt(0).y, 0);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 60));
    EXPECT_TRUE(path.contains(QPointF(50, 30)));
    EXPECT_TRUE(path.contains(QPointF(10, 1))); // a tangent point's edge stays straight
    // The point (1, 1) lies about 12.7 from the corner centre (10, 10), which is beyond the radius
    // of 10.
    EXPECT_FALSE(path.contains(QPointF(1, 1))); // the corners are cut
    EXPECT_FALSE(path.contains(QPointF(99, 59)));
    // Each corner passes at the radius from its centre: the 45-degree point.
    const qreal d = 10 - 10 / std::sqrt(2.0);
    for (const QPointF p :
         {QPointF(d, d), QPointF(100 - d, d), QPointF(d, 60 - d), QPointF(100 - d, 60 - d)}) {
        // The fill polygon flattens the Bézier curves into vertices, so a vertex within 0.5 of
        // each point shows that the curve follows the circle.
        const QPolygonF outline = path.toFillPolygon();
        qreal nearest = 1e9;
        for (const QPointF q : outline)
            nearest = std::min(nearest, QLineF(p, q).length());
        EXPECT_LT(nearest, 0.5) << p.x() << "," << p.y();
    }
}

TEST(RoundedRect, ALargeRadiusStaysInsideTheRectangle) {
    QPainterPath path;
    // A radius of 50 is more than half of the 20-unit height, yet the bounding box must stay the
    // rectangle.
    appendBezierPathWithRoundedRectangle(path, QRectF(0, 0, 100, 20), 50);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 20));
    EXPECT_TRUE(path.contains(QPointF(50, 10)));
    EXPECT_FALSE(path.contains(QPointF(1, 1)));
}
