/*{
    "DESCRIPTION": "Leaves fading trails of moving pictures",
    "CREDIT": "Mirx",
    "CATEGORIES": ["Feedback"],
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "decay", "TYPE": "float", "LABEL": "Decay", "MIN": 0.0, "MAX": 0.99, "DEFAULT": 0.8}
    ],
    "PASSES": [
        {"TARGET": "trail", "PERSISTENT": true, "FLOAT": true},
        {}
    ]
}*/
void main()
{
    vec4 now = IMG_THIS_NORM_PIXEL(inputImage);
    if (PASSINDEX == 0) {
        vec4 before = IMG_THIS_NORM_PIXEL(trail);
        gl_FragColor = max(now, before * decay);
    } else {
        gl_FragColor = IMG_THIS_NORM_PIXEL(trail);
    }
}
