/*{
    "DESCRIPTION": "A preview: the image fitted into the view (its aspect kept), over a checkerboard where it is transparent, with up to two level bars",
    "CREDIT": "Mirx",
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "inputType", "TYPE": "long", "DEFAULT": 0},
        {"NAME": "viewAlpha", "TYPE": "bool", "DEFAULT": true},
        {"NAME": "levelMode", "TYPE": "long", "DEFAULT": 0},
        {"NAME": "levelLeft", "TYPE": "float", "DEFAULT": 0.0},
        {"NAME": "levelRight", "TYPE": "float", "DEFAULT": 0.0},
        {"NAME": "levelBarWidth", "TYPE": "float", "DEFAULT": 6.0},
        {"NAME": "levelColor", "TYPE": "color", "DEFAULT": [0.2, 0.8, 0.2, 1.0]},
        {"NAME": "levelBGColor", "TYPE": "color", "DEFAULT": [0.0, 0.0, 0.0, 0.6]},
        {"NAME": "levelBarsBesideImage", "TYPE": "bool", "DEFAULT": false}
    ]
}*/
const float kSquare = 8.0;   // checkerboard square, in pixels

void main()
{
    vec2 px = gl_FragCoord.xy;
    int bars = int(clamp(float(levelMode), 0.0, 2.0));
    float barW = max(1.0, min(levelBarWidth, RENDERSIZE.x / 4.0));
    float strip = float(bars) * barW;
    // Beside the image the bars take a strip of their own; otherwise they lie over it.
    vec2 area = vec2(RENDERSIZE.x - (levelBarsBesideImage ? strip : 0.0), RENDERSIZE.y);
    vec2 img = IMG_SIZE(inputImage);
    vec4 outColor = vec4(0.0, 0.0, 0.0, 1.0);
    if (img.x >= 1.0 && img.y >= 1.0 && area.x >= 1.0) {
        float scale = min(area.x / img.x, area.y / img.y);
        vec2 fit = img * scale;
        vec2 origin = (area - fit) * 0.5;
        vec2 n = (px - origin) / fit;
        if (n.x >= 0.0 && n.x <= 1.0 && n.y >= 0.0 && n.y <= 1.0) {
            vec4 c = IMG_NORM_PIXEL(inputImage, n);
            if (viewAlpha) {
                vec2 cell = floor(px / kSquare);
                float check = mod(cell.x + cell.y, 2.0) > 0.5 ? 0.8 : 0.55;
                // Straight alpha over the board.
                outColor = vec4(mix(vec3(check), c.rgb, clamp(c.a, 0.0, 1.0)), 1.0);
            } else {
                outColor = vec4(c.rgb, 1.0);
            }
        }
    }
    if (bars > 0 && px.x >= RENDERSIZE.x - strip) {
        float i = floor((px.x - (RENDERSIZE.x - strip)) / barW);
        float level = clamp((i < 0.5 && bars == 2) ? levelLeft : levelRight, 0.0, 1.0);
        // The bar rises from the bottom.
        vec4 bar = (px.y / RENDERSIZE.y) <= level ? levelColor : levelBGColor;
        outColor = vec4(mix(outColor.rgb, bar.rgb, bar.a), 1.0);
    }
    gl_FragColor = outColor;
}
