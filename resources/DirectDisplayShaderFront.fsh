precision mediump float;

varying vec2 textureCoordinate;

uniform sampler2D videoFrame;
uniform vec2 tc_offset[9];
uniform vec4 inputColor;
uniform float threshold;

void main()
{
    // The front camera is shown as a mirror: left and right of the upright picture swap.
    vec2 tc = vec2(textureCoordinate.x, 1.0 - textureCoordinate.y);
    vec3 centre = texture2D(videoFrame, tc).rgb;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 9; i++)
        sum += texture2D(videoFrame, tc + tc_offset[i]).rgb;
    vec3 sharp = centre + (centre - sum / 9.0) * 0.35;
    gl_FragColor = vec4(clamp(sharp, 0.0, 1.0), 1.0);
}
