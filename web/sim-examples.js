// The circuits the page offers to start from: each is an ordinary netlist that the user may
// edit before simulating it. Each drives its input with a tone, has a .tran for one second
// at 48 kHz and names its nodes in and out, which the page plays on the right and the left.

export const examples = [
  {
    name: 'diode-clipper.cir',
    title: 'Diode clipper',
    text: `Diode clipper: a 220 Hz tone through 2.2 kOhm into two antiparallel diodes
* drive is the peak of the input in volts: raise it to clip harder
.param drive=1.5
VIN in 0 SIN(0 {drive} 220)
R1 in out 2.2k
D1 out 0 DSIG
D2 0 out DSIG
C1 out 0 10n
.model DSIG D(IS=2.52n RS=0.568 N=1.752 CJO=4p M=0.4 TT=20n)
.tran 20.833333u 1
.end
`,
  },
  {
    name: 'gain-stage.cir',
    title: 'Transistor gain stage',
    text: `Transistor gain stage: a common-emitter NPN stage on 9 V
* rc is the collector resistor: a larger one gives more gain and earlier clipping;
* the output passes a divider, so that it stays within full scale
.param rc=6.8k
VCC vcc 0 9
VIN in 0 SIN(0 20m 220)
C1 in b 100n
R1 vcc b 220k
R2 b 0 47k
Q1 c b e QNPN
RC vcc c {rc}
RE e 0 1k
CE e 0 22u
C2 c vol 1u
RV1 vol out 68k
RV2 out 0 22k
.model QNPN NPN(IS=6.7f BF=416 BR=0.74 VAF=74 RB=10 RC=1 CJE=4.5p CJC=3.6p TF=300p TR=240n)
.tran 20.833333u 1
.end
`,
  },
  {
    name: 'tone-stack.cir',
    title: 'Passive tone stack',
    text: `Passive tone stack: treble, bass and middle controls on a 220 Hz square wave
* each control runs from 0 to 1, as its knob turns
.param treble=0.5 bass=0.5 middle=0.5
VIN in 0 PULSE(-0.5 0.5 0 20u 20u 2.2527m 4.5454m)
C1 in t 470p
RT1 t out {max(250k*(1-treble), 10)}
RT2 out m {max(250k*treble, 10)}
RB m n {max(1Meg*bass, 10)}
RM n 0 {max(25k*middle, 10)}
R1 in x 33k
C2 x m 22n
C3 x n 22n
RL out 0 1Meg
.tran 20.833333u 1
.end
`,
  },
];
