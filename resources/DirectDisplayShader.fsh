precision mediump float;

varying vec2 textureCoordinate;

uniform sampler2D videoFrame;
uniform vec2 tc_offset[9];
uniform vec4 inputColor;
uniform float threshold;

void main()
{
    // A light unsharp mask over the neighbourhood keeps the small preview crisp.
    vec3 centre = texture2D(videoFrame, textureCoordinate).rgb;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 9; i++)
        sum += texture2D(videoFrame, textureCoordinate + tc_offset[i]).rgb;
    vec3 sharp = centre + (centre - sum / 9.0) * 0.35;
    gl_FragColor = vec4(clamp(sharp, 0.0, 1.0), 1.0);
}
