// The speaker's audio worklet, built into quorl.js before the page's script:
// QuorlSpeakerNode(context, margin, frame) loads the processor below from a
// blob and returns its node, connected to the context's output. The node's
// port takes each frame's samples (Int16Array) and 'reset', and reports the
// loudest sample played about four times a second.

// The processor runs in the audio thread: a queue of the frames' samples,
// topped up with silence when it runs dry and trimmed or stretched by one
// sample when the page's clock and the audio clock drift apart.
function SpeakerProcessor() {
  class QuorlSpeaker extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.margin = options.processorOptions.margin;
      this.frame = options.processorOptions.frame;
      this.blocks = [];
      this.offset = 0;
      this.level = 0;
      this.peak = 0;
      this.since_report = 0;
      this.port.onmessage = (event) => this.take(event.data);
    }
    take(block) {
      if (block === 'reset') {
        this.blocks = [];
        this.offset = 0;
        this.level = 0;
        return;
      }
      if (this.level === 0) this.push(new Int16Array(this.margin));
      if (this.level > this.margin + this.frame / 2 && block.length > 1) {
        block = block.subarray(0, block.length - 1);
      } else if (this.level < this.margin / 2 && block.length > 0) {
        const longer = new Int16Array(block.length + 1);
        longer.set(block);
        longer[block.length] = block[block.length - 1];
        block = longer;
      }
      this.push(block);
    }
    push(block) {
      this.blocks.push(block);
      this.level += block.length;
    }
    process(inputs, outputs) {
      const out = outputs[0][0];
      for (let i = 0; i < out.length; ++i) {
        let sample = 0;
        if (this.blocks.length > 0) {
          const block = this.blocks[0];
          sample = block[this.offset++] / 32768;
          --this.level;
          if (this.offset >= block.length) {
            this.blocks.shift();
            this.offset = 0;
          }
        }
        out[i] = sample;
        this.peak = Math.max(this.peak, Math.abs(sample));
      }
      this.since_report += out.length;
      if (this.since_report >= sampleRate / 4) {
        this.port.postMessage(this.peak);
        this.since_report = 0;
      }
      return true;
    }
  }
  registerProcessor('quorl-speaker', QuorlSpeaker);
}

async function QuorlSpeakerNode(context, margin_samples, frame_samples) {
  const source = '(' + SpeakerProcessor.toString() + ')();';
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    await context.audioWorklet.addModule(url);
  } finally {
    URL.revokeObjectURL(url);
  }
  const node = new AudioWorkletNode(context, 'quorl-speaker', {
    numberOfInputs: 0, outputChannelCount: [1],
    processorOptions: { margin: margin_samples, frame: frame_samples },
  });
  node.connect(context.destination);
  return node;
}
