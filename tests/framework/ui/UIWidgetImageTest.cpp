/*
 * Checks the quads a widget builds for its image, without drawing them, and the style keys that
 * set the image fields. The geometry tests set the widget's image properties, let buildImageCoords
 * fill a fresh buffer for a screen rectangle and a texture size, and read the triangles back as
 * pairs of destination and source rectangles. Those pairs are compared as an ordered list, so the
 * order in which tiles, edges and corners are emitted counts as much as their place. The style
 * tests parse a small KSML text, apply it to the same widget and read getters or the captured log.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/ui/UITestSupport.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace embr::test {
namespace {

    // One quad of a buffer: where it lands and the part of the texture it shows.
    struct Quad {
        // Rectangles are written here either as x, y, width, height or as two corner points. The
        // second corner is inclusive: Point(50, 0) to Point(149, 99) is 100 x 100.
        Rect dest;
        Rect src;
        bool operator==(const Quad&) const = default;
    };

    // GoogleTest finds this by argument-dependent lookup, which is why it sits in the namespace of
    // Quad. A failed comparison then shows coordinates instead of raw bytes.
    std::ostream& operator<<(std::ostream& out, const Quad& q)
    {
        const auto rect
            = [&](const Rect& r) { out << "(" << r.left() << "," << r.top() << ")-(" << r.right() << "," << r.bottom() << ")"; };
        rect(q.dest);
        out << " <- ";
        rect(q.src);
        return out;
    }

    // addRect writes two triangles of six corners; the corners span the rectangle to x2 + 1.
    Rect rectOf(const float* corners)
    {
        // Taking the extremes of all six corners keeps the result independent of the order in
        // which the triangles list them.
        float x1 = corners[0], y1 = corners[1], x2 = corners[0], y2 = corners[1];
        for (int i = 1; i < 6; ++i) {
            x1 = std::min(x1, corners[2 * i]);
            y1 = std::min(y1, corners[2 * i + 1]);
            x2 = std::max(x2, corners[2 * i]);
            y2 = std::max(y2, corners[2 * i + 1]);
        }
        // The far edge in the buffer is exclusive and the corner of a Rect inclusive, hence the -
        // 1: corners from 10 to 40 become 10 to 39, a width of 30. The casts drop fractions, so
        // the result is exact only for whole coordinates.
        return Rect(Point(static_cast<int>(x1), static_cast<int>(y1)), Point(static_cast<int>(x2) - 1, static_cast<int>(y2) - 1));
    }

    std::vector<Quad> quadsOf(const CoordsBuffer& coords)
    {
        std::vector<Quad> quads;
        // Each quad takes six vertices and each vertex two floats, so the quad at vertex v starts
        // at float 2 * v in both arrays. An incomplete group at the end is not read.
        for (int v = 0; v + 6 <= coords.getVertexCount(); v += 6)
            quads.push_back({ rectOf(coords.getVertexArray() + 2 * v), rectOf(coords.getTextureCoordArray() + 2 * v) });
        return quads;
    }

    class UIWidgetImage : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            w = widget("w");
        }

        // Each call starts with an empty buffer, so a test can change the widget and ask again
        // without seeing earlier quads.
        std::vector<Quad> quads(const Rect& screen, const Size& texture)
        {
            CoordsBuffer coords;
            w->buildImageCoords(coords, screen, texture);
            return quadsOf(coords);
        }

        // The line "S" becomes the style node and the entries, indented by two spaces, its
        // children; childAt(0) steps from the document to that node. Entries without the
        // indentation would not belong to the style.
        static void apply(const UIWidgetPtr& target, const std::string& entries, const std::string& source = "/ui/styles/test.ksml")
        {
            target->applyStyle(parseKsml("S\n" + entries, source)->childAt(0));
        }

        UIWidgetPtr w;
    };

    TEST_F(UIWidgetImage, StretchedIntoTheWidgetOrItsImageRectangle)
    {
        EXPECT_EQ(quads(Rect(10, 20, 30, 40), Size(8, 4)), (std::vector<Quad> { { Rect(10, 20, 30, 40), Rect(0, 0, 8, 4) } }));

        w->setImageClip(Rect(2, 1, 3, 2));
        w->setImageRect(Rect(5, 6, 7, 8));
        // The image rectangle is relative to the widget: 10 + 5 = 15 and 20 + 6 = 26, with its own
        // size of 7 x 8. The source is now the clip instead of the whole texture.
        EXPECT_EQ(quads(Rect(10, 20, 30, 40), Size(8, 4)), (std::vector<Quad> { { Rect(15, 26, 7, 8), Rect(2, 1, 3, 2) } }));

        // An offset alone leaves no valid rectangle: the whole widget, moved.
        w->setImageRect(Rect());
        w->setImageOffset(Point(3, 4));
        // 10 + 3 and 20 + 4 give the corner, while the size is the widget's again. The clip set
        // earlier still applies.
        EXPECT_EQ(quads(Rect(10, 20, 30, 40), Size(8, 4)), (std::vector<Quad> { { Rect(13, 24, 30, 40), Rect(2, 1, 3, 2) } }));
    }

    TEST_F(UIWidgetImage, RepeatedTilesTheClipAndCutsTheLastRowAndColumn)
    {
        // Six pixels across are a tile of 4 and a rest of 2, five down are 3 and 2. Source and
        // destination are cut alike, so the texture keeps its scale, and the quads come row by
        // row.
        w->setImageRepeated(true);
        const std::vector<Quad> expected {
            { Rect(0, 0, 4, 3), Rect(0, 0, 4, 3) },
            { Rect(4, 0, 2, 3), Rect(0, 0, 2, 3) },
            { Rect(0, 3, 4, 2), Rect(0, 0, 4, 2) },
            { Rect(4, 3, 2, 2), Rect(0, 0, 2, 2) },
        };
        EXPECT_EQ(quads(Rect(0, 0, 6, 5), Size(4, 3)), expected);
    }

    TEST_F(UIWidgetImage, FixedRatioTakesTheLargestCentredSourceOfTheDestinationsShape)
    {
        struct Case {
            Size dest;
            Size texture;
            Rect src;
        };
        // The source is as large as fits in the texture with the destination's proportions. A
        // square from 200 x 100 is 100 x 100 with (200 - 100) / 2 = 50 left out on either side; 50
        // x 100 from 100 x 100 leaves out 25 on either side.
        const Case cases[] = {
            { Size(50, 50), Size(200, 100), Rect(Point(50, 0), Point(149, 99)) }, // the middle square
            { Size(50, 100), Size(100, 100), Rect(25, 0, 50, 100) }, { Size(100, 50), Size(100, 100), Rect(0, 25, 100, 50) },
            { Size(40, 20), Size(80, 40), Rect(0, 0, 80, 40) }, // same shape: all of it
        };
        w->setImageFixedRatio(true);
        w->setImageClip(Rect(1, 1, 2, 2)); // fixed ratio ignores the clip
        for (const Case& c : cases) {
            const std::vector<Quad> q = quads(Rect(Point(0, 0), c.dest), c.texture);
            // The lines below index the first quad, so a wrong count has to end the test here.
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].src, c.src) << c.dest.width() << "x" << c.dest.height() << " from " << c.texture.width() << "x"
                                       << c.texture.height();
            EXPECT_EQ(q[0].dest, Rect(Point(0, 0), c.dest));
        }
    }

    TEST_F(UIWidgetImage, NineSliceOf100By40FromA16By16TextureWithBorders4)
    {
        w->setImageBorder(4);
        w->setImageRepeated(true);
        w->setImageFixedRatio(true); // both give way to the borders
        // The 84 quads are 48 for the centre, then the top row with 1 + 12 + 1, the left and right
        // edges with 4 each, and the bottom row with 1 + 12 + 1.
        const std::vector<Quad> q = quads(Rect(0, 0, 100, 40), Size(16, 16));

        // The centre is 92 x 32 of 8 x 8 tiles: 4 rows of 11 whole ones and a twelfth cut to 4.
        std::vector<Quad> centre(q.begin(), q.begin() + 48);
        // The centre is emitted row by row, so index 11 is the end of the first row, at x = 4 + 11
        // * 8 = 92, and the last tile lies at y = 4 + 3 * 8 = 28.
        EXPECT_EQ(centre.front(), (Quad { Rect(4, 4, 8, 8), Rect(4, 4, 8, 8) }));
        EXPECT_EQ(centre[11], (Quad { Rect(92, 4, 4, 8), Rect(4, 4, 4, 8) }));
        EXPECT_EQ(centre.back(), (Quad { Rect(92, 28, 4, 8), Rect(4, 4, 4, 8) }));
        // Only the tile that ends a row is 4 wide, which makes one for each of the four rows.
        int cut = 0;
        for (const Quad& quad : centre)
            cut += quad.dest.width() == 4 ? 1 : 0;
        EXPECT_EQ(cut, 4);

        auto at = [&](size_t i) { return q.at(i); };
        EXPECT_EQ(at(48), (Quad { Rect(0, 0, 4, 4), Rect(0, 0, 4, 4) })) << "top-left corner";
        // The top edge: 92 wide in tiles of 8, the twelfth cut to 4.
        EXPECT_EQ(at(49), (Quad { Rect(4, 0, 8, 4), Rect(4, 0, 8, 4) }));
        EXPECT_EQ(at(60), (Quad { Rect(92, 0, 4, 4), Rect(4, 0, 4, 4) }));
        EXPECT_EQ(at(61), (Quad { Rect(96, 0, 4, 4), Rect(12, 0, 4, 4) })) << "top-right corner";
        // Left and right edges: 32 high in 4 tiles each.
        EXPECT_EQ(at(62), (Quad { Rect(0, 4, 4, 8), Rect(0, 4, 4, 8) }));
        // The right edge follows the whole left edge. Its source starts at 16 - 4 = 12, the
        // texture's width less the border.
        EXPECT_EQ(at(66), (Quad { Rect(96, 4, 4, 8), Rect(12, 4, 4, 8) }));
        EXPECT_EQ(at(70), (Quad { Rect(0, 36, 4, 4), Rect(0, 12, 4, 4) })) << "bottom-left corner";
        // The bottom edge repeats the twelve tiles of the top one at indexes 71 to 82, which puts
        // the last corner at 83.
        EXPECT_EQ(at(71), (Quad { Rect(4, 36, 8, 4), Rect(4, 12, 8, 4) }));
        EXPECT_EQ(at(83), (Quad { Rect(96, 36, 4, 4), Rect(12, 12, 4, 4) })) << "bottom-right corner";
        EXPECT_EQ(q.size(), 84u);
    }

    TEST_F(UIWidgetImage, NineSliceNarrowerThanItsBordersKeepsOverlappingCorners)
    {
        w->setImageBorderLeft(4);
        w->setImageBorderRight(4);
        w->setImageBorderTop(2);
        w->setImageBorderBottom(2);
        // The borders are measured inside the clip, not the texture: the right-hand pieces begin
        // at 16 + 16 - 4 = 28 and the bottom ones at 16 - 2 = 14. The side edges are 10 - 2 - 2 =
        // 6 high.
        w->setImageClip(Rect(16, 0, 16, 16));
        // 6 wide: cw = -2, so no centre and no top or bottom edge; the right-hand pieces start at
        // 4 + -2 = 2, over the left-hand ones.
        const std::vector<Quad> expected {
            { Rect(0, 0, 4, 2), Rect(16, 0, 4, 2) },
            { Rect(2, 0, 4, 2), Rect(28, 0, 4, 2) },
            { Rect(0, 2, 4, 6), Rect(16, 2, 4, 6) },
            { Rect(2, 2, 4, 6), Rect(28, 2, 4, 6) },
            { Rect(0, 8, 4, 2), Rect(16, 14, 4, 2) },
            { Rect(2, 8, 4, 2), Rect(28, 14, 4, 2) },
        };
        EXPECT_EQ(quads(Rect(0, 0, 6, 10), Size(32, 16)), expected);
    }

    TEST_F(UIWidgetImage, BorderedOnlyWhileASideIsSet)
    {
        w->setImageBorderTop(3);
        EXPECT_TRUE(w->isImageBordered());
        // Setting all sides to 0 has to end the bordered mode as well, or the quad below would not
        // be the plain stretched one.
        w->setImageBorder(0);
        EXPECT_FALSE(w->isImageBordered()) << "back to the plain mode";
        EXPECT_EQ(quads(Rect(0, 0, 10, 10), Size(4, 4)), (std::vector<Quad> { { Rect(0, 0, 10, 10), Rect(0, 0, 4, 4) } }));
        w->setImageBorderLeft(-1);
        EXPECT_TRUE(w->isImageBordered()) << "any side that is not 0";
    }

    TEST_F(UIWidgetImage, StyleKeysSetTheirFields)
    {
        // Keys act in the order written. The rectangle reaches from (1, 2) to (30, 41) before the
        // two offsets replace its left and top, and image-border sets all sides before
        // image-border-right replaces one of them.
        apply(w,
            "  image-rect: 1 2 30 40\n"
            "  image-offset-x: 3\n"
            "  image-offset-y: 4\n"
            "  image-clip: 5 6 7 8\n"
            "  image-color: #ff000080\n"
            "  image-opacity: 1.5\n"
            "  image-fixed-ratio: true\n"
            "  image-repeated: true\n"
            "  image-smooth: true\n"
            "  image-auto-resize: true\n"
            "  image-border: 2\n"
            "  image-border-right: 5\n"
            "  image-source:\n");
        // The offsets move the left and top edges only.
        EXPECT_EQ(w->getImageRect(), Rect(Point(3, 4), Point(30, 41)));
        EXPECT_EQ(w->getImageClip(), Rect(5, 6, 7, 8));
        EXPECT_EQ(w->getImageColor(), Color(255, 0, 0, 128));
        EXPECT_FLOAT_EQ(w->getImageOpacity(), 1.5f) << "not clamped";
        EXPECT_TRUE(w->isImageFixedRatio());
        EXPECT_TRUE(w->isImageRepeated());
        EXPECT_TRUE(w->isImageSmooth());
        EXPECT_TRUE(w->isImageAutoResize());
        EXPECT_EQ(w->getImageBorderTop(), 2);
        EXPECT_EQ(w->getImageBorderRight(), 5);
        EXPECT_EQ(w->getImageBorderLeft(), 2);
        EXPECT_EQ(w->getImageSource(), "") << "an empty source changes nothing";

        apply(w, "  image-offset: 10 20\n");
        // The size kept is the one the single offsets left behind: 30 - 3 + 1 = 28 by 41 - 4 + 1 =
        // 38.
        EXPECT_EQ(w->getImageRect(), Rect(10, 20, 28, 38)) << "moved, size kept";
        apply(w, "  image-size: 12 14\n");
        EXPECT_EQ(w->getImageRect(), Rect(10, 20, 12, 14));
        EXPECT_EQ(w->getOrigImageSize(), Size(12, 14)) << "the unscaled size follows";
        apply(w, "  image-width: 6\n");
        EXPECT_EQ(w->getImageSize(), Size(6, 14));
        EXPECT_EQ(w->getOrigImageSize(), Size(6, 14));
    }

    TEST_F(UIWidgetImage, BadValuesStopTheStyleWithTheirMessage)
    {
        struct Case {
            const char* entries;
            const char* message;
        };
        // The messages are matched as parts of the log text, so what the log writes around them
        // does not matter.
        const Case cases[] = {
            { "  image-border: wide\n", "failed to cast node value 'wide'" },
            { "  image-opacity: half\n", "failed to cast node value 'half'" },
            { "  image-source: a.png\n", "invalid source path 'nofolder.ksml" },
        };
        for (const Case& c : cases) {
            // A new capture for each case keeps the message of one from satisfying the next.
            LogCapture log;
            // The valid key comes after the bad one, so the flag stays false only if the rest of
            // the style is skipped. The source name has no folder, which the relative image path
            // in the last case would need.
            apply(w, std::string(c.entries) + "  image-repeated: true\n", "nofolder.ksml");
            EXPECT_NE(log.text().find(c.message), std::string::npos) << c.entries << log.text();
            EXPECT_FALSE(w->isImageRepeated()) << "the application stops at the bad key: " << c.entries;
        }
    }

} // namespace
} // namespace embr::test
